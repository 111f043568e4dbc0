{
 "patcher": {
  "fileversion": 1,
  "appversion": {
   "major": 7,
   "minor": 3,
   "revision": 5,
   "architecture": "x64",
   "modernui": 1
  },
  "classnamespace": "box",
  "rect": [
   100.0,
   100.0,
   700.0,
   560.0
  ],
  "default_fontsize": 12.0,
  "boxes": [
   {
    "box": {
     "id": "title",
     "maxclass": "comment",
     "patching_rect": [
      20,
      10,
      200,
      30
     ],
     "text": "morvane~",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 24.0
    }
   },
   {
    "box": {
     "id": "digest",
     "maxclass": "comment",
     "patching_rect": [
      20,
      44,
      640,
      20
     ],
     "text": "Shape-morphing oscillator: cosine to square by Clip, towards a ramp by Skew, with exponential FM, hard sync and a sync-pulse output.",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 12.0
    }
   },
   {
    "box": {
     "id": "freq-start",
     "maxclass": "newobj",
     "patching_rect": [
      20,
      90,
      90,
      22
     ],
     "text": "loadmess 110.",
     "numinlets": 1,
     "numoutlets": 1,
     "outlettype": [
      ""
     ]
    }
   },
   {
    "box": {
     "id": "freq",
     "maxclass": "flonum",
     "patching_rect": [
      20,
      120,
      70,
      22
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "outlettype": [
      "",
      "bang"
     ],
     "format": 6
    }
   },
   {
    "box": {
     "id": "freq-help",
     "maxclass": "comment",
     "patching_rect": [
      20,
      146,
      80,
      20
     ],
     "text": "Frequency",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 12.0
    }
   },
   {
    "box": {
     "id": "fm-lfo",
     "maxclass": "newobj",
     "patching_rect": [
      130,
      90,
      80,
      22
     ],
     "text": "cycle~ 0.2",
     "numinlets": 2,
     "numoutlets": 1,
     "outlettype": [
      "signal"
     ]
    }
   },
   {
    "box": {
     "id": "fm-depth",
     "maxclass": "flonum",
     "patching_rect": [
      220,
      90,
      60,
      22
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "outlettype": [
      "",
      "bang"
     ],
     "format": 6
    }
   },
   {
    "box": {
     "id": "fm-scale",
     "maxclass": "newobj",
     "patching_rect": [
      130,
      120,
      60,
      22
     ],
     "text": "*~ 0.",
     "numinlets": 2,
     "numoutlets": 1,
     "outlettype": [
      "signal"
     ]
    }
   },
   {
    "box": {
     "id": "fm-help",
     "maxclass": "comment",
     "patching_rect": [
      130,
      146,
      80,
      20
     ],
     "text": "FM (+/-10)",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 12.0
    }
   },
   {
    "box": {
     "id": "fm-depth-help",
     "maxclass": "comment",
     "patching_rect": [
      285,
      90,
      100,
      20
     ],
     "text": "depth, octaves",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 12.0
    }
   },
   {
    "box": {
     "id": "clip",
     "maxclass": "flonum",
     "patching_rect": [
      240,
      160,
      60,
      22
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "outlettype": [
      "",
      "bang"
     ],
     "format": 6,
     "minimum": 0.0,
     "maximum": 1.0
    }
   },
   {
    "box": {
     "id": "clip-help",
     "maxclass": "comment",
     "patching_rect": [
      240,
      184,
      150,
      20
     ],
     "text": "Clip (0-1) - squareness",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 12.0
    }
   },
   {
    "box": {
     "id": "skew",
     "maxclass": "flonum",
     "patching_rect": [
      400,
      160,
      60,
      22
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "outlettype": [
      "",
      "bang"
     ],
     "format": 6,
     "minimum": -1.0,
     "maximum": 1.0
    }
   },
   {
    "box": {
     "id": "skew-help",
     "maxclass": "comment",
     "patching_rect": [
      400,
      184,
      180,
      20
     ],
     "text": "Skew (+/-1) - symmetry offset",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 12.0
    }
   },
   {
    "box": {
     "id": "sync-bang",
     "maxclass": "button",
     "patching_rect": [
      560,
      120,
      24,
      24
     ],
     "numinlets": 1,
     "numoutlets": 1,
     "outlettype": [
      "bang"
     ]
    }
   },
   {
    "box": {
     "id": "sync-help",
     "maxclass": "comment",
     "patching_rect": [
      590,
      122,
      100,
      20
     ],
     "text": "Sync (0 or 1)",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 12.0
    }
   },
   {
    "box": {
     "id": "osc",
     "maxclass": "newobj",
     "patching_rect": [
      20,
      230,
      560,
      22
     ],
     "text": "morvane~ 12",
     "numinlets": 5,
     "numoutlets": 2,
     "outlettype": [
      "signal",
      "signal"
     ]
    }
   },
   {
    "box": {
     "id": "arg-help",
     "maxclass": "comment",
     "patching_rect": [
      20,
      256,
      480,
      20
     ],
     "text": "argument: shortest sweep in samples, 4 to 100 (0: random 8 to 16; default 10)",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 12.0
    }
   },
   {
    "box": {
     "id": "scope",
     "maxclass": "scope~",
     "patching_rect": [
      20,
      290,
      200,
      120
     ],
     "numinlets": 2,
     "numoutlets": 0
    }
   },
   {
    "box": {
     "id": "audio-help",
     "maxclass": "comment",
     "patching_rect": [
      20,
      414,
      60,
      20
     ],
     "text": "Audio",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 12.0
    }
   },
   {
    "box": {
     "id": "gain",
     "maxclass": "newobj",
     "patching_rect": [
      240,
      290,
      60,
      22
     ],
     "text": "*~ 0.2",
     "numinlets": 2,
     "numoutlets": 1,
     "outlettype": [
      "signal"
     ]
    }
   },
   {
    "box": {
     "id": "dac",
     "maxclass": "ezdac~",
     "patching_rect": [
      240,
      330,
      45,
      45
     ],
     "numinlets": 2,
     "numoutlets": 0
    }
   },
   {
    "box": {
     "id": "edge",
     "maxclass": "newobj",
     "patching_rect": [
      400,
      290,
      50,
      22
     ],
     "text": "edge~",
     "numinlets": 1,
     "numoutlets": 2,
     "outlettype": [
      "bang",
      "bang"
     ]
    }
   },
   {
    "box": {
     "id": "count",
     "maxclass": "newobj",
     "patching_rect": [
      400,
      320,
      70,
      22
     ],
     "text": "counter",
     "numinlets": 5,
     "numoutlets": 4,
     "outlettype": [
      "int",
      "",
      "",
      "int"
     ]
    }
   },
   {
    "box": {
     "id": "cycles",
     "maxclass": "number",
     "patching_rect": [
      400,
      350,
      60,
      22
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "outlettype": [
      "",
      "bang"
     ]
    }
   },
   {
    "box": {
     "id": "sync-out-help",
     "maxclass": "comment",
     "patching_rect": [
      400,
      376,
      80,
      20
     ],
     "text": "Sync out",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 12.0
    }
   },
   {
    "box": {
     "id": "cycles-help",
     "maxclass": "comment",
     "patching_rect": [
      465,
      350,
      100,
      20
     ],
     "text": "cycles counted",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 12.0
    }
   },
   {
    "box": {
     "id": "messages",
     "maxclass": "comment",
     "patching_rect": [
      20,
      440,
      640,
      50
     ],
     "text": "Messages: float on the Frequency, Clip and Skew inlets sets the value; bang on the Sync inlet restarts the cycle (a hard sync); a signal on any inlet overrides the float for each vector whose leading samples are not all 0 (so a signal that is constantly 0 counts as unconnected).",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 12.0
    }
   },
   {
    "box": {
     "id": "fm-bound",
     "maxclass": "comment",
     "patching_rect": [
      20,
      500,
      640,
      35
     ],
     "text": "FM cannot raise the frequency past the sample rate / 8: the phase advance is bounded at a quarter of pi per sample (4000 Hz + 1 octave at 48 kHz gives 6000 Hz, and a frequency at or above the bound is not modulated).",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 12.0
    }
   }
  ],
  "lines": [
   {
    "patchline": {
     "source": [
      "freq-start",
      0
     ],
     "destination": [
      "freq",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "fm-lfo",
      0
     ],
     "destination": [
      "fm-scale",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "fm-depth",
      0
     ],
     "destination": [
      "fm-scale",
      1
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "freq",
      0
     ],
     "destination": [
      "osc",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "fm-scale",
      0
     ],
     "destination": [
      "osc",
      1
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "clip",
      0
     ],
     "destination": [
      "osc",
      2
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "skew",
      0
     ],
     "destination": [
      "osc",
      3
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "sync-bang",
      0
     ],
     "destination": [
      "osc",
      4
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "osc",
      0
     ],
     "destination": [
      "scope",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "osc",
      0
     ],
     "destination": [
      "gain",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "gain",
      0
     ],
     "destination": [
      "dac",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "gain",
      0
     ],
     "destination": [
      "dac",
      1
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "osc",
      1
     ],
     "destination": [
      "edge",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "edge",
      0
     ],
     "destination": [
      "count",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "count",
      0
     ],
     "destination": [
      "cycles",
      0
     ]
    }
   }
  ]
 }
}
