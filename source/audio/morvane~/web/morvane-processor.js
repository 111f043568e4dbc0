// The morvane~ object as an AudioWorkletProcessor, registered as "morvane". It runs on the audio
// thread, one WebAssembly instance of the engine per node, and allocates nothing while it
// renders: the engine's vectors live in the module's memory, and the views on them are made once.
//
// Inputs (five mono audio inputs, in the object's inlet order):
//   0 frequency (Hz), 1 FM (octaves), 2 clip (0..1), 3 skew (-1..1), 4 sync (a sample >= 1
//   hard-syncs). A connected input is that inlet's signal; as on the object, a quantum whose
//   leading samples are all 0 leaves the inlet's value in force.
// Values: the node starts with processorOptions.values {frequency, clip, skew} (Hz, 0..1,
//   -1..1; 440, 0 and 0 where absent) as the inlets' values, exactly as given.
// AudioParams (a-rate), for the inputs 0..3 while nothing is connected to the matching input:
//   frequency, clip, skew: values that vary within a quantum (automation, or a node connected
//     to the parameter) are the inlet's signal for that quantum; a value constant over the
//     quantum is delivered as the inlet's value (as a float would be) when it differs from the
//     last constant one (at first, the parameter's initial value), so that a float on the port
//     stays in force until the parameter moves.
//   fm: no FM while it is 0; anything else is the FM signal (the object's FM inlet has no value).
// Outputs: 0 the audio, 1 the sync pulses (1 at the first sample of each cycle, else 0).
// processorOptions: values (above), wasmModule (the engine's compiled WebAssembly.Module, or
//   its bytes as an ArrayBuffer or typed array) and minSweep (the creation argument: an
//   integer 4..100, 0 for a random 8..16; anything else keeps 10 and posts the object's
//   message).
// Port messages (each may carry an id, answered with {type: "done", id} once it has acted):
//   {type: "float", inlet, value}: frequency (0), clip (2) or skew (3) takes the value from the
//     next quantum on; a NaN changes nothing.
//   {type: "bang"} (inlet 4, the only one that takes it): a hard sync at the next quantum.
// The processor posts {type: "post", text} for the object's console messages.

const ARGUMENT_MESSAGES = [
  null,
  "morv~ min sweep range: 4-100",
  "morv~ min sweep must be integer (4-100)",
];

// The parameters of the inputs 0..3, in inlet order.
const PARAMETER_NAMES = ["frequency", "fm", "clip", "skew"];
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

// Copies n samples; a plain loop, which (unlike a subarray view) makes no object on the audio
// thread.
function copySamples(target, targetStart, source, sourceStart, n) {
  for (let i = 0; i < n; ++i) target[targetStart + i] = source[sourceStart + i];
}

function compiledModule(source) {
  if (source instanceof WebAssembly.Module) return source;
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source))
    return new WebAssembly.Module(source);
  throw new TypeError("morvane: processorOptions.wasmModule must be the engine's module or its bytes");
}

class MorvaneProcessor extends AudioWorkletProcessor {
  static get parameterDescriptors() {
    return [
      { name: "frequency", defaultValue: 440, automationRate: "a-rate" },
      { name: "fm", defaultValue: 0, automationRate: "a-rate" },
      { name: "clip", defaultValue: 0, automationRate: "a-rate" },
      { name: "skew", defaultValue: 0, automationRate: "a-rate" },
    ];
  }

  constructor(options) {
    super();
    const settings = (options && options.processorOptions) || {};
    const instance = new WebAssembly.Instance(compiledModule(settings.wasmModule), {});
    this.engine = instance.exports;
    this.engine._initialize(); // the module's static constructors (a WASI reactor's entry)
    const buffer = this.engine.memory.buffer;
    this.maxVector = this.engine.morvane_max_vector();
    this.inputVectors = [];
    for (let k = 0; k < 5; ++k)
      this.inputVectors.push(new Float32Array(buffer, this.engine.morvane_input_vector(k), this.maxVector));
    this.outputVectors = [0, 1].map(
      (j) => new Float32Array(buffer, this.engine.morvane_output_vector(j), this.maxVector));
    // Per parameter, in inlet order (fm's delivered value unused): the constant value last
    // delivered (at first its initial value; NaN after a signal), whether it is a signal this
    // quantum, and its value this quantum when it is not.
    const initial = (options && options.parameterData) || {};
    this.deliveredValues = PARAMETER_NAMES.map((name, k) => Math.fround(
      initial[name] !== undefined ? initial[name] : MorvaneProcessor.parameterDescriptors[k].defaultValue));
    this.parameterSignals = [false, false, false, false];
    this.parameterConstants = [0, 0, 0, 0];

    const argument = creationArgument(settings.minSweep);
    const random8To16 = 8 + Math.floor(Math.random() * 9);
    const report = this.engine.morvane_create(
      sampleRate, argument.has, argument.integer, argument.low32, random8To16);
    if (ARGUMENT_MESSAGES[report]) this.port.postMessage({ type: "post", text: ARGUMENT_MESSAGES[report] });
    const values = settings.values || {};
    for (const [inlet, name] of [[0, "frequency"], [2, "clip"], [3, "skew"]]) {
      const value = values[name] !== undefined ? Number(values[name])
                                                : MorvaneProcessor.parameterDescriptors[inlet].defaultValue;
      this.engine.morvane_float(inlet, value);
    }

    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(message) {
    if (!message || typeof message !== "object") return;
    if (message.type === "float") {
      const value = Number(message.value);
      this.engine.morvane_float(message.inlet | 0, value);
    } else if (message.type === "bang") {
      if (message.inlet === undefined || message.inlet === SYNC_INLET) this.engine.morvane_bang();
    }
    if (message.id !== undefined) this.port.postMessage({ type: "done", id: message.id });
  }

  // Decides, once per quantum, what each of the parameters frequency, fm, clip and skew is for
  // this quantum (while its input is not connected): a signal (parameterSignals[k] true) when
  // its values vary within the quantum, else a constant. A constant frequency, clip or skew is
  // delivered as the inlet's value when it differs from the one last delivered, or when the
  // inlet last took the parameter as a signal (whose last samples the engine has stored since).
  readParameters(inputs, parameters) {
    for (let k = 0; k < 4; ++k) {
      this.parameterSignals[k] = false;
      if (inputs[k].length > 0) continue;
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
          this.engine.morvane_float(k, first);
        }
      }
    }
  }

  process(inputs, outputs, parameters) {
    if (outputs[0].length === 0 || outputs[1].length === 0) return true;
    const audio = outputs[0][0];
    const pulses = outputs[1][0];
    this.readParameters(inputs, parameters);
    const frames = audio.length;
    for (let start = 0; start < frames; start += this.maxVector) {
      const n = Math.min(this.maxVector, frames - start);
      let connected = 0;
      for (let k = 0; k < 5; ++k) {
        const vector = this.inputVectors[k];
        if (inputs[k].length > 0) {
          copySamples(vector, 0, inputs[k][0], start, n);
          connected |= 1 << k;
        } else if (k === SYNC_INLET) {
          // no parameter: the sync inlet takes a signal or bangs
        } else if (this.parameterSignals[k]) {
          copySamples(vector, 0, parameters[PARAMETER_NAMES[k]], start, n);
          connected |= 1 << k;
        } else if (k === FM_INLET && this.parameterConstants[k] !== 0) {
          vector.fill(this.parameterConstants[k], 0, n);
          connected |= 1 << k;
        }
      }
      this.engine.morvane_render(n, connected);
      copySamples(audio, start, this.outputVectors[0], 0, n);
      copySamples(pulses, start, this.outputVectors[1], 0, n);
    }
    return true;
  }
}

registerProcessor("morvane", MorvaneProcessor);
