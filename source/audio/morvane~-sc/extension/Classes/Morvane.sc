// SPDX-License-Identifier: MIT
// Morvane: a shape-morphing oscillator. A chain of cosine sweeps and flat holds: clip 0 is a
// cosine, clip 1 a square with smooth edges, and skew bends it towards a ramp. Exponential FM
// in octaves and hard sync by a trigger. MorvaneSync is the same oscillator with a second
// output of sync pulses (1 at the first sample of each cycle). The server plug-in is
// MorvaneUGens; see the help files.
Morvane : PureUGen {
	// The server looks for plug-ins in its own folders and the extension folders only. Where
	// these classes are elsewhere (installed as a quark, with Quarks.install(path)), the
	// plug-ins folder beside them is added to SC_PLUGIN_PATH, which the servers this language
	// boots read as further places to look.
	*initClass {
		var real = { |path| File.realpath(path) ? path };
		var folder = real.(PathName(this.filenameSymbol.asString).pathOnly +/+ "..");
		var plugins = folder +/+ "plugins";
		var searched = [Platform.userExtensionDir, Platform.systemExtensionDir].collect(real);
		var separator = if(thisProcess.platform.name == \windows) { ";" } { ":" };
		var known = "SC_PLUGIN_PATH".getenv;
		if(File.exists(plugins) and: { searched.every { |dir| folder.beginsWith(dir).not } }) {
			"SC_PLUGIN_PATH".setenv(if(known.isNil or: { known.isEmpty }) { plugins } { known ++ separator ++ plugins })
		}
	}

	*ar { |freq = 440.0, fm = 0.0, clip = 0.0, skew = 0.0, sync = 0.0, minSweep = 10, mul = 1.0, add = 0.0|
		^this.multiNew('audio', freq, fm, clip, skew, sync, minSweep).madd(mul, add)
	}

	*kr { |freq = 440.0, fm = 0.0, clip = 0.0, skew = 0.0, sync = 0.0, minSweep = 10, mul = 1.0, add = 0.0|
		^this.multiNew('control', freq, fm, clip, skew, sync, minSweep).madd(mul, add)
	}

	// Why minSweep (the sixth input) cannot be taken, or nil.
	*prMinSweepProblem { |minSweep|
		if(minSweep.rate != \scalar) {
			^"minSweep is fixed when the synth starts: give a number or an .ir control, not a % input"
				.format(minSweep.rate)
		};
		if(minSweep.isNumber and: {
			(minSweep != minSweep.round) or: { minSweep != 0 and: { minSweep < 4 or: { minSweep > 100 } } }
		}) {
			^"minSweep must be an integer 4..100, or 0 for a random 8..16 (got %)".format(minSweep)
		};
		^nil
	}

	checkInputs {
		^Morvane.prMinSweepProblem(inputs[5]) ?? { this.checkValidInputs }
	}
}

MorvaneSync : MultiOutUGen {
	*ar { |freq = 440.0, fm = 0.0, clip = 0.0, skew = 0.0, sync = 0.0, minSweep = 10|
		^this.multiNew('audio', freq, fm, clip, skew, sync, minSweep)
	}

	*kr { |freq = 440.0, fm = 0.0, clip = 0.0, skew = 0.0, sync = 0.0, minSweep = 10|
		^this.multiNew('control', freq, fm, clip, skew, sync, minSweep)
	}

	init { |... theInputs|
		inputs = theInputs;
		^this.initOutputs(2, rate)
	}

	checkInputs {
		^Morvane.prMinSweepProblem(inputs[5]) ?? { this.checkValidInputs }
	}
}
