// SPDX-License-Identifier: MIT
// The morvane~ object as an AudioWorkletProcessor, registered as "morvane" (and, without its
// AudioParams, as "morvane-without-parameters", at the end). It runs on the audio
// thread. One WebAssembly instance of the engine serves every node of the context (the scope):
// the first node instantiates the module it is handed, already compiled, and each node takes
// an engine from that instance's pool when it is made and gives it back when it is disposed.
// Nothing is compiled after the first node, and nothing is allocated while a node renders.
//
// Inputs (five mono audio inputs, in the object's inlet order):
//   0 frequency (Hz), 1 FM (octaves), 2 clip (0..1), 3 skew (-1..1), 4 sync (a sample >= 1
//   hard-syncs). A connected input (one that has channels: a source connected and playing)
//   is the inlet's signal on every sample, whatever its values; an unconnected one leaves the
//   inlet's value in force. A multi-channel source is down-mixed to the input's one channel
//   by Web Audio's "speakers" rules (stereo: the mean of the two), before the processor sees it.
// Values: the node starts with processorOptions.values {frequency, clip, skew} (Hz, 0..1,
//   -1..1; 440, 0 and 0 where absent) as the inlets' values, exactly as given.
// AudioParams (a-rate), for the inputs 0..3 while nothing is connected to the matching input:
//   frequency, clip, skew: values that vary within a quantum (automation, or a node connected
//     to the parameter) are the inlet's signal for that quantum; a value constant over the
//     quantum is delivered as the inlet's value (as a float would be) when it differs from the
//     last constant one delivered (at first, the parameter's initial value), and again after
//     any quantum in which the parameter was a signal or its input was connected, so that a
//     float on the port stays in force until the parameter moves, and a signal's last value
//     does not outlast it.
//   fm: no FM while it is 0; anything else is the FM signal (the object's FM inlet has no value).
// Outputs: 0 the audio, 1 the sync pulses (1 at the first sample of each cycle, else 0).
// processorOptions: values (above), wasmModule (the engine's compiled WebAssembly.Module, or
//   its bytes as an ArrayBuffer or typed array where a module cannot be handed over; used by
//   the context's first node only) and minSweep (the creation argument: an integer 4..100, 0
//   for a random 8..16; anything else keeps 10 and posts the object's message).
// Port messages (each may carry an id, answered with {type: "done", id} once it has acted):
//   {type: "float", inlet, value}: frequency (0), clip (2) or skew (3) takes the value from the
//     next quantum on; a NaN changes nothing.
//   {type: "bang"} (inlet 4, the only one that takes it): a hard sync at the next quantum.
//   {type: "dispose"}: the engine goes back to the pool; the node is silent from the next
//     quantum on, and its processor ends.
//   {type: "status"}: answered with "done" carrying status {engines (taken and not given
//     back, in this context), memoryBytes (the instance's memory), instances (made in this
//     scope: 1 once a node has been made)}.
// The processor posts {type: "post", text} for the object's console messages, and
// {type: "error", message} before it fails (and Web Audio fires processorerror) when the
// node cannot be made: no engine could be taken.

const ARGUMENT_MESSAGES = [
  null,
  "morv~ min sweep range: 4-100",
  "morv~ min sweep must be integer (4-100)",
];

// The parameters of the inputs 0..3, in inlet order.
const PARAMETER_NAMES = ["frequency", "fm", "clip", "skew"];
const DEFAULT_VALUES = [440, 0, 0, 0];
const FM_INLET = 1;
const SYNC_INLET = 4;

// How a creation argument reaches the engine: whether there is one, whether it is an integer
// (a whole number: JavaScript has no other), and its low 32 bits as a signed integer, the part
// the object reads of an integer argument.
function creationArgument(value) {
  if (value === undefined || value === null) return { has: 0, integer: 0, low32: 0 };
  if (typeof value !== "number" || !Number.isInteger(value))
    return { has: 1, integer: 0, low32: 0 };
  return { has: 1, integer: 1, low32: Number(BigInt.asIntN(32, BigInt(value))) };
}

function compiledModule(source) {
  if (source instanceof WebAssembly.Module) return source;
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source))
    return new WebAssembly.Module(source);
  throw new TypeError("morvane: processorOptions.wasmModule must be the engine's module or its bytes");
}

// The engine's one instance in this scope and the engines it hands out. Its vectors (five
// inputs, two outputs) are shared by all nodes, which render one after another.
class EnginePool {
  constructor(module) {
    const instance = new WebAssembly.Instance(module, {});
    this.wasm = instance.exports;
    this.wasm._initialize(); // the module's static constructors (a WASI reactor's entry)
    this.maxVector = this.wasm.morvane_max_vector();
    this.inputAddresses = [0, 1, 2, 3, 4].map((k) => this.wasm.morvane_input_vector(k));
    this.outputAddresses = [0, 1].map((j) => this.wasm.morvane_output_vector(j));
    this.heap = null; // the memory as floats: made again whenever the memory has grown
    this.viewLength = 0; // the length of the vectors' views below
    this.inputViews = [];
    this.outputViews = [];
  }

  // An engine's address, or 0 when the memory cannot grow for another.
  take() {
    return this.wasm.morvane_engine_new();
  }

  giveBack(engine) {
    this.wasm.morvane_engine_free(engine);
  }

  status() {
    return { engines: this.wasm.morvane_live_engines(), memoryBytes: this.wasm.memory.buffer.byteLength,
             instances: poolInstances };
  }

  // The memory as floats, current: a node made since the last render may have grown it (which
  // detaches the old buffer).
  floats() {
    if (this.heap === null || this.heap.buffer !== this.wasm.memory.buffer) {
      this.heap = new Float32Array(this.wasm.memory.buffer);
      this.viewLength = 0;
    }
    return this.heap;
  }

  // Views of n samples on the shared vectors, for the typed arrays' own copies: made once per
  // memory and length (a render quantum is always the same length).
  views(n) {
    const heap = this.floats();
    if (this.viewLength !== n) {
      const view = (address) => new Float32Array(heap.buffer, address, n);
      this.inputViews = this.inputAddresses.map(view);
      this.outputViews = this.outputAddresses.map(view);
      this.viewLength = n;
    }
    return this;
  }
}

let pool = null; // made by the scope's first node
let poolInstances = 0;

class MorvaneProcessor extends AudioWorkletProcessor {
  static get parameterDescriptors() {
    return PARAMETER_NAMES.map((name, k) => ({ name, defaultValue: DEFAULT_VALUES[k], automationRate: "a-rate" }));
  }

  constructor(options) {
    super();
    const settings = (options && options.processorOptions) || {};
    this.engine = 0;
    if (pool === null) {
      try {
        pool = new EnginePool(compiledModule(settings.wasmModule));
      } catch (error) {
        this.fail(`morvane: the engine could not be loaded: ${error.message}`);
      }
      ++poolInstances;
    }
    this.engine = pool.take();
    if (this.engine === 0) {
      const { engines, memoryBytes } = pool.status();
      this.fail(`morvane: no memory for another oscillator in this audio context (${engines} ` +
                `running in ${memoryBytes} bytes, which cannot grow); dispose() the ones no longer used`);
    }
    // Per parameter, in inlet order (fm's delivered value unused): the constant value last
    // delivered (at first its initial value; NaN after a signal), whether it is a signal this
    // quantum, and its value this quantum when it is not.
    const initial = (options && options.parameterData) || {};
    this.deliveredValues = PARAMETER_NAMES.map((name, k) =>
      Math.fround(initial[name] !== undefined ? initial[name] : DEFAULT_VALUES[k]));
    this.parameterSignals = [false, false, false, false];
    this.parameterConstants = [0, 0, 0, 0];

    const argument = creationArgument(settings.minSweep);
    const random8To16 = 8 + Math.floor(Math.random() * 9);
    const report = pool.wasm.morvane_create(
      this.engine, sampleRate, argument.has, argument.integer, argument.low32, random8To16);
    if (ARGUMENT_MESSAGES[report]) this.port.postMessage({ type: "post", text: ARGUMENT_MESSAGES[report] });
    const values = settings.values || {};
    for (const inlet of [0, 2, 3]) {
      const name = PARAMETER_NAMES[inlet];
      const value = values[name] !== undefined ? Number(values[name]) : DEFAULT_VALUES[inlet];
      pool.wasm.morvane_float(this.engine, inlet, value);
    }

    this.port.onmessage = (event) => this.receive(event.data);
  }

  // Tells the node why it cannot be made, then fails as Web Audio expects (processorerror).
  fail(message) {
    this.port.postMessage({ type: "error", message });
    throw new Error(message);
  }

  receive(message) {
    if (!message || typeof message !== "object") return;
    const reply = { type: "done", id: message.id };
    if (this.engine === 0) {
      // disposed: nothing left to act on
    } else if (message.type === "float") {
      pool.wasm.morvane_float(this.engine, message.inlet | 0, Number(message.value));
    } else if (message.type === "bang") {
      if (message.inlet === undefined || message.inlet === SYNC_INLET) pool.wasm.morvane_bang(this.engine);
    } else if (message.type === "dispose") {
      pool.giveBack(this.engine);
      this.engine = 0;
    }
    if (message.type === "status") reply.status = pool.status();
    if (message.id !== undefined) this.port.postMessage(reply);
  }

  // Decides, once per quantum, what each of the parameters frequency, fm, clip and skew is for
  // this quantum (while its input is not connected): a signal (parameterSignals[k] true) when
  // its values vary within the quantum, else a constant. A constant frequency, clip or skew is
  // delivered as the inlet's value when it differs from the one last delivered, or when the
  // inlet last took a signal, the parameter's or its input's (whose last samples the engine has
  // stored since).
  readParameters(inputs, parameters) {
    for (let k = 0; k < 4; ++k) {
      this.parameterSignals[k] = false;
      if (inputs[k].length > 0) {
        this.deliveredValues[k] = NaN; // the input's signal: the parameter again once it is gone
        continue;
      }
      const values = parameters[PARAMETER_NAMES[k]];
      const first = values[0];
      let varies = false;
      for (let i = 1; i < values.length && !varies; ++i) varies = !Object.is(values[i], first);
      if (varies) {
        this.parameterSignals[k] = true;
        this.deliveredValues[k] = NaN;
      } else {
        this.parameterConstants[k] = first;
        if (k !== FM_INLET && !Object.is(first, this.deliveredValues[k])) {
          this.deliveredValues[k] = first;
          pool.wasm.morvane_float(this.engine, k, first);
        }
      }
    }
  }

  process(inputs, outputs, parameters) {
    if (this.engine === 0) return false; // disposed: silent, and the processor may end
    if (outputs[0].length === 0 || outputs[1].length === 0) return true;
    const audio = outputs[0][0];
    const pulses = outputs[1][0];
    this.readParameters(inputs, parameters);
    const frames = audio.length;
    const whole = frames <= pool.maxVector; // one part: the typed arrays' own copies
    const vectors = pool.views(whole ? frames : pool.maxVector);
    const heap = pool.floats();
    for (let start = 0; start < frames; start += pool.maxVector) {
      const n = Math.min(pool.maxVector, frames - start);
      let connected = 0;
      for (let k = 0; k < 5; ++k) {
        let source = null;
        if (inputs[k].length > 0) source = inputs[k][0];
        else if (k !== SYNC_INLET && this.parameterSignals[k]) source = parameters[PARAMETER_NAMES[k]];
        if (source !== null) {
          if (whole) vectors.inputViews[k].set(source);
          else copyIn(heap, pool.inputAddresses[k] >> 2, source, start, n);
          connected |= 1 << k;
        } else if (k === FM_INLET && this.parameterConstants[k] !== 0) {
          vectors.inputViews[k].fill(this.parameterConstants[k], 0, n);
          connected |= 1 << k;
        }
      }
      pool.wasm.morvane_render(this.engine, n, connected);
      if (whole) {
        audio.set(vectors.outputViews[0]);
        pulses.set(vectors.outputViews[1]);
      } else {
        copyOut(audio, start, heap, pool.outputAddresses[0] >> 2, n);
        copyOut(pulses, start, heap, pool.outputAddresses[1] >> 2, n);
      }
    }
    return true;
  }
}

// Copies n samples in plain loops (no view made on the audio thread), for quanta longer than
// the engine's vectors.
function copyIn(heap, at, source, start, n) {
  for (let i = 0; i < n; ++i) heap[at + i] = source[start + i];
}
function copyOut(target, start, heap, at, n) {
  for (let i = 0; i < n; ++i) target[start + i] = heap[at + i];
}

// The same without AudioParams, registered as "morvane-without-parameters": the inlets take
// floats, bangs and audio inputs only. Chromium hands every AudioParam to the processor at
// each quantum, used or not, at a cost near the engine's own per param; a page of many nodes
// driven by messages and inputs is spared it.
class MorvaneProcessorWithoutParameters extends MorvaneProcessor {
  static get parameterDescriptors() {
    return [];
  }

  readParameters() {
    // none: no parameter is ever a signal or a value
  }
}

registerProcessor("morvane", MorvaneProcessor);
registerProcessor("morvane-without-parameters", MorvaneProcessorWithoutParameters);
