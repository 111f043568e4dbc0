// SPDX-License-Identifier: MIT
// A test's recorder, registered as "test-capture": records the first processorOptions.frames
// samples of its input (zeros while nothing is connected) and posts them as {samples} once.
class CaptureProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.samples = new Float32Array(options.processorOptions.frames);
    this.recorded = 0;
  }

  process(inputs) {
    const input = inputs[0].length > 0 ? inputs[0][0] : null;
    const n = Math.min(128, this.samples.length - this.recorded);
    if (n <= 0) return false;
    for (let i = 0; i < n; ++i) this.samples[this.recorded + i] = input ? input[i] : 0;
    this.recorded += n;
    if (this.recorded === this.samples.length) this.port.postMessage({ samples: this.samples });
    return true;
  }
}

registerProcessor("test-capture", CaptureProcessor);
