// SPDX-License-Identifier: MIT
// The playground's scope tap, registered as "morvane-scope": input 0 the oscillator's audio,
// input 1 its sync pulses. From a sync pulse on it records two cycles (up to the next pulse but
// one, or Max_Frames samples when they are longer) and posts them to the page, at most about
// 30 times a second. Its output is silent; it only watches.

const MAX_FRAMES = 16384; // two cycles down to about 6 Hz at 48 kHz
const POSTS_PER_SECOND = 30;

class ScopeProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.buffer = new Float32Array(MAX_FRAMES);
    this.recorded = 0;
    this.pulsesSeen = 0; // 0: waiting for the first pulse
    this.holdOff = 0; // samples until the next capture may start
  }

  // Posts what was recorded (cycles: how many whole cycles it holds) and waits before the next.
  post(cycles) {
    this.port.postMessage({ samples: this.buffer.slice(0, this.recorded), cycles });
    this.recorded = 0;
    this.pulsesSeen = 0;
    this.holdOff = Math.round(sampleRate / POSTS_PER_SECOND);
  }

  process(inputs) {
    const audio = inputs[0][0];
    const sync = inputs[1][0];
    if (!audio || !sync) return true;
    for (let i = 0; i < audio.length; ++i) {
      if (this.holdOff > 0) {
        --this.holdOff;
        continue;
      }
      const pulse = sync[i] >= 1;
      if (this.pulsesSeen === 0) {
        if (!pulse) continue;
        this.pulsesSeen = 1;
      } else if (pulse && ++this.pulsesSeen === 3) {
        this.post(2);
        continue;
      }
      this.buffer[this.recorded++] = audio[i];
      if (this.recorded === MAX_FRAMES) this.post(this.pulsesSeen - 1);
    }
    return true;
  }
}

registerProcessor("morvane-scope", ScopeProcessor);
