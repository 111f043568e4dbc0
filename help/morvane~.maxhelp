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
   600.0
  ],
  "showontab": 0,
  "showrootpatcherontab": 0,
  "default_fontsize": 12.0,
  "boxes": [
   {
    "box": {
     "id": "title",
     "maxclass": "comment",
     "patching_rect": [
      20,
      10,
      300,
      34
     ],
     "text": "morvane~",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 26.0,
     "fontface": 1,
     "varname": "autohelp_top_title"
    }
   },
   {
    "box": {
     "id": "digest",
     "maxclass": "comment",
     "patching_rect": [
      20,
      46,
      400,
      21
     ],
     "text": "Shape-morphing oscillator",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 13.0,
     "varname": "autohelp_top_digest"
    }
   },
   {
    "box": {
     "id": "tab-basic",
     "maxclass": "newobj",
     "patching_rect": [
      20,
      90,
      100,
      22
     ],
     "text": "p basic",
     "numinlets": 0,
     "numoutlets": 0,
     "varname": "basic_tab",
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
       126.0,
       700.0,
       560.0
      ],
      "showontab": 1,
      "default_fontsize": 12.0,
      "boxes": [
       {
        "box": {
         "id": "title",
         "maxclass": "comment",
         "patching_rect": [
          20,
          10,
          300,
          34
         ],
         "text": "morvane~",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 26.0,
         "fontface": 1,
         "varname": "autohelp_top_title"
        }
       },
       {
        "box": {
         "id": "digest",
         "maxclass": "comment",
         "patching_rect": [
          20,
          46,
          400,
          21
         ],
         "text": "Shape-morphing oscillator",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 13.0,
         "varname": "autohelp_top_digest"
        }
       },
       {
        "box": {
         "id": "description",
         "maxclass": "comment",
         "patching_rect": [
          20,
          74,
          640,
          35
         ],
         "text": "An oscillator whose waveform is a chain of cosine sweeps and flat holds: Clip 0 is a cosine, Clip 1 a square with smooth edges, Skew bends it towards a ramp; exponential FM, hard sync and a sync-pulse output (see the tabs).",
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
          120,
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
          150,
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
          176,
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
         "id": "clip",
         "maxclass": "flonum",
         "patching_rect": [
          240,
          150,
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
          176,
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
          150,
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
          176,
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
         "id": "osc",
         "maxclass": "newobj",
         "patching_rect": [
          20,
          210,
          460,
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
          236,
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
         "id": "osc-scope",
         "maxclass": "scope~",
         "patching_rect": [
          20,
          270,
          200,
          120
         ],
         "numinlets": 2,
         "numoutlets": 0
        }
       },
       {
        "box": {
         "id": "osc-gain",
         "maxclass": "newobj",
         "patching_rect": [
          240,
          270,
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
         "id": "osc-dac",
         "maxclass": "ezdac~",
         "patching_rect": [
          240,
          310,
          45,
          45
         ],
         "numinlets": 2,
         "numoutlets": 0
        }
       },
       {
        "box": {
         "id": "osc-dac-help",
         "maxclass": "comment",
         "patching_rect": [
          290,
          325,
          110,
          20
         ],
         "text": "click to hear it",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 12.0
        }
       },
       {
        "box": {
         "id": "audio-help",
         "maxclass": "comment",
         "patching_rect": [
          20,
          394,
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
         "id": "messages",
         "maxclass": "comment",
         "patching_rect": [
          20,
          430,
          640,
          50
         ],
         "text": "Messages: float on the Frequency, Clip and Skew inlets sets the value; bang on the Sync inlet restarts the cycle (a hard sync); a signal on any inlet overrides the float for each vector whose leading samples are not all 0 (so a signal that is constantly 0 counts as unconnected).",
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
          "osc",
          0
         ],
         "destination": [
          "osc-scope",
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
          "osc-gain",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "osc-gain",
          0
         ],
         "destination": [
          "osc-dac",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "osc-gain",
          0
         ],
         "destination": [
          "osc-dac",
          1
         ]
        }
       }
      ]
     },
     "saved_object_attributes": {
      "description": "",
      "digest": "",
      "globalpatchername": "",
      "tags": ""
     }
    }
   },
   {
    "box": {
     "id": "tab-fm",
     "maxclass": "newobj",
     "patching_rect": [
      130,
      90,
      100,
      22
     ],
     "text": "p fm",
     "numinlets": 0,
     "numoutlets": 0,
     "varname": "fm_tab",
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
       126.0,
       700.0,
       560.0
      ],
      "showontab": 1,
      "default_fontsize": 12.0,
      "boxes": [
       {
        "box": {
         "id": "title",
         "maxclass": "comment",
         "patching_rect": [
          20,
          10,
          300,
          34
         ],
         "text": "morvane~",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 26.0,
         "fontface": 1,
         "varname": "autohelp_top_title"
        }
       },
       {
        "box": {
         "id": "digest",
         "maxclass": "comment",
         "patching_rect": [
          20,
          46,
          400,
          21
         ],
         "text": "Shape-morphing oscillator",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 13.0,
         "varname": "autohelp_top_digest"
        }
       },
       {
        "box": {
         "id": "about",
         "maxclass": "comment",
         "patching_rect": [
          20,
          74,
          640,
          35
         ],
         "text": "FM is exponential, in octaves: an FM signal of 1 is an octave up, -1 an octave down, at every sample. Here a sine at 0.2 Hz sweeps the pitch by the depth either way.",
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
          120,
          90,
          22
         ],
         "text": "loadmess 220.",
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
          150,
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
          176,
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
          150,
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
         "id": "fm-depth-start",
         "maxclass": "newobj",
         "patching_rect": [
          230,
          120,
          85,
          22
         ],
         "text": "loadmess 0.5",
         "numinlets": 1,
         "numoutlets": 1,
         "outlettype": [
          ""
         ]
        }
       },
       {
        "box": {
         "id": "fm-depth",
         "maxclass": "flonum",
         "patching_rect": [
          230,
          150,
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
          180,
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
          206,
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
          295,
          150,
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
         "id": "osc",
         "maxclass": "newobj",
         "patching_rect": [
          20,
          240,
          460,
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
         "id": "osc-scope",
         "maxclass": "scope~",
         "patching_rect": [
          20,
          280,
          200,
          120
         ],
         "numinlets": 2,
         "numoutlets": 0
        }
       },
       {
        "box": {
         "id": "osc-gain",
         "maxclass": "newobj",
         "patching_rect": [
          240,
          280,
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
         "id": "osc-dac",
         "maxclass": "ezdac~",
         "patching_rect": [
          240,
          320,
          45,
          45
         ],
         "numinlets": 2,
         "numoutlets": 0
        }
       },
       {
        "box": {
         "id": "osc-dac-help",
         "maxclass": "comment",
         "patching_rect": [
          290,
          335,
          110,
          20
         ],
         "text": "click to hear it",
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
          420,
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
          "fm-depth-start",
          0
         ],
         "destination": [
          "fm-depth",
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
          "osc",
          0
         ],
         "destination": [
          "osc-scope",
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
          "osc-gain",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "osc-gain",
          0
         ],
         "destination": [
          "osc-dac",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "osc-gain",
          0
         ],
         "destination": [
          "osc-dac",
          1
         ]
        }
       }
      ]
     },
     "saved_object_attributes": {
      "description": "",
      "digest": "",
      "globalpatchername": "",
      "tags": ""
     }
    }
   },
   {
    "box": {
     "id": "tab-sync",
     "maxclass": "newobj",
     "patching_rect": [
      240,
      90,
      100,
      22
     ],
     "text": "p sync",
     "numinlets": 0,
     "numoutlets": 0,
     "varname": "sync_tab",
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
       126.0,
       700.0,
       560.0
      ],
      "showontab": 1,
      "default_fontsize": 12.0,
      "boxes": [
       {
        "box": {
         "id": "title",
         "maxclass": "comment",
         "patching_rect": [
          20,
          10,
          300,
          34
         ],
         "text": "morvane~",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 26.0,
         "fontface": 1,
         "varname": "autohelp_top_title"
        }
       },
       {
        "box": {
         "id": "digest",
         "maxclass": "comment",
         "patching_rect": [
          20,
          46,
          400,
          21
         ],
         "text": "Shape-morphing oscillator",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 13.0,
         "varname": "autohelp_top_digest"
        }
       },
       {
        "box": {
         "id": "bang-about",
         "maxclass": "comment",
         "patching_rect": [
          20,
          74,
          300,
          35
         ],
         "text": "By a bang: each click restarts the cycle at once (a hard sync).",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 12.0
        }
       },
       {
        "box": {
         "id": "bang-freq-start",
         "maxclass": "newobj",
         "patching_rect": [
          20,
          120,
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
         "id": "bang-freq",
         "maxclass": "flonum",
         "patching_rect": [
          20,
          150,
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
         "id": "bang-freq-help",
         "maxclass": "comment",
         "patching_rect": [
          20,
          176,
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
         "id": "sync-bang",
         "maxclass": "button",
         "patching_rect": [
          220,
          150,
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
          250,
          152,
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
         "id": "bang-osc",
         "maxclass": "newobj",
         "patching_rect": [
          20,
          210,
          240,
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
         "id": "signal-about",
         "maxclass": "comment",
         "patching_rect": [
          360,
          74,
          320,
          110
         ],
         "text": "By a signal: every sample at or above 1 takes the slave early to the start of a new cycle (a held 1 keeps re-syncing). The master's Sync out is 1 at the first sample of each of its cycles, so the slave restarts 110 times a second: you hear the master's pitch, and the slave's frequency (try 110 to 600) changes only the timbre. The slave bends its phase into the new cycle, so the sync does not click.",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 12.0
        }
       },
       {
        "box": {
         "id": "master-freq-start",
         "maxclass": "newobj",
         "patching_rect": [
          360,
          190,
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
         "id": "master-freq",
         "maxclass": "flonum",
         "patching_rect": [
          360,
          220,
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
         "id": "master-freq-help",
         "maxclass": "comment",
         "patching_rect": [
          435,
          220,
          60,
          20
         ],
         "text": "master",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 12.0
        }
       },
       {
        "box": {
         "id": "master",
         "maxclass": "newobj",
         "patching_rect": [
          360,
          250,
          140,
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
         "id": "slave-freq-start",
         "maxclass": "newobj",
         "patching_rect": [
          520,
          190,
          90,
          22
         ],
         "text": "loadmess 290.",
         "numinlets": 1,
         "numoutlets": 1,
         "outlettype": [
          ""
         ]
        }
       },
       {
        "box": {
         "id": "slave-freq",
         "maxclass": "flonum",
         "patching_rect": [
          520,
          220,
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
         "id": "slave-freq-help",
         "maxclass": "comment",
         "patching_rect": [
          595,
          220,
          60,
          20
         ],
         "text": "slave",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 12.0
        }
       },
       {
        "box": {
         "id": "slave",
         "maxclass": "newobj",
         "patching_rect": [
          520,
          290,
          140,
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
         "id": "master-out-help",
         "maxclass": "comment",
         "patching_rect": [
          360,
          316,
          320,
          20
         ],
         "text": "Sync out of the master into the Sync inlet of the slave",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 12.0
        }
       },
       {
        "box": {
         "id": "listen-bang",
         "maxclass": "message",
         "patching_rect": [
          20,
          340,
          30,
          22
         ],
         "text": "1",
         "numinlets": 2,
         "numoutlets": 1,
         "outlettype": [
          ""
         ]
        }
       },
       {
        "box": {
         "id": "listen-signal",
         "maxclass": "message",
         "patching_rect": [
          60,
          340,
          30,
          22
         ],
         "text": "2",
         "numinlets": 2,
         "numoutlets": 1,
         "outlettype": [
          ""
         ]
        }
       },
       {
        "box": {
         "id": "listen-help",
         "maxclass": "comment",
         "patching_rect": [
          100,
          340,
          300,
          20
         ],
         "text": "listen to 1: the bang example, 2: the signal example",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 12.0
        }
       },
       {
        "box": {
         "id": "listen",
         "maxclass": "newobj",
         "patching_rect": [
          20,
          370,
          100,
          22
         ],
         "text": "selector~ 2 2",
         "numinlets": 3,
         "numoutlets": 1,
         "outlettype": [
          "signal"
         ]
        }
       },
       {
        "box": {
         "id": "listen-scope",
         "maxclass": "scope~",
         "patching_rect": [
          20,
          410,
          200,
          120
         ],
         "numinlets": 2,
         "numoutlets": 0
        }
       },
       {
        "box": {
         "id": "listen-gain",
         "maxclass": "newobj",
         "patching_rect": [
          240,
          410,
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
         "id": "listen-dac",
         "maxclass": "ezdac~",
         "patching_rect": [
          240,
          450,
          45,
          45
         ],
         "numinlets": 2,
         "numoutlets": 0
        }
       },
       {
        "box": {
         "id": "listen-dac-help",
         "maxclass": "comment",
         "patching_rect": [
          290,
          465,
          110,
          20
         ],
         "text": "click to hear it",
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
          "bang-freq-start",
          0
         ],
         "destination": [
          "bang-freq",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "bang-freq",
          0
         ],
         "destination": [
          "bang-osc",
          0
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
          "bang-osc",
          4
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "master-freq-start",
          0
         ],
         "destination": [
          "master-freq",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "master-freq",
          0
         ],
         "destination": [
          "master",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "slave-freq-start",
          0
         ],
         "destination": [
          "slave-freq",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "slave-freq",
          0
         ],
         "destination": [
          "slave",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "master",
          1
         ],
         "destination": [
          "slave",
          4
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "listen-bang",
          0
         ],
         "destination": [
          "listen",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "listen-signal",
          0
         ],
         "destination": [
          "listen",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "bang-osc",
          0
         ],
         "destination": [
          "listen",
          1
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "slave",
          0
         ],
         "destination": [
          "listen",
          2
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "listen",
          0
         ],
         "destination": [
          "listen-scope",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "listen",
          0
         ],
         "destination": [
          "listen-gain",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "listen-gain",
          0
         ],
         "destination": [
          "listen-dac",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "listen-gain",
          0
         ],
         "destination": [
          "listen-dac",
          1
         ]
        }
       }
      ]
     },
     "saved_object_attributes": {
      "description": "",
      "digest": "",
      "globalpatchername": "",
      "tags": ""
     }
    }
   },
   {
    "box": {
     "id": "tab-sync-out",
     "maxclass": "newobj",
     "patching_rect": [
      350,
      90,
      100,
      22
     ],
     "text": "p sync-out",
     "numinlets": 0,
     "numoutlets": 0,
     "varname": "sync-out_tab",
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
       126.0,
       700.0,
       560.0
      ],
      "showontab": 1,
      "default_fontsize": 12.0,
      "boxes": [
       {
        "box": {
         "id": "title",
         "maxclass": "comment",
         "patching_rect": [
          20,
          10,
          300,
          34
         ],
         "text": "morvane~",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 26.0,
         "fontface": 1,
         "varname": "autohelp_top_title"
        }
       },
       {
        "box": {
         "id": "digest",
         "maxclass": "comment",
         "patching_rect": [
          20,
          46,
          400,
          21
         ],
         "text": "Shape-morphing oscillator",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 13.0,
         "varname": "autohelp_top_digest"
        }
       },
       {
        "box": {
         "id": "about",
         "maxclass": "comment",
         "patching_rect": [
          20,
          74,
          640,
          35
         ],
         "text": "The second outlet is 1 at the first sample of every cycle and 0 elsewhere: feed it to the Sync inlet of another morvane~ (see the sync tab), or count the cycles with edge~.",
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
          120,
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
          150,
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
          176,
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
         "id": "osc",
         "maxclass": "newobj",
         "patching_rect": [
          20,
          210,
          460,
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
         "id": "pulses",
         "maxclass": "scope~",
         "patching_rect": [
          240,
          250,
          200,
          120
         ],
         "numinlets": 2,
         "numoutlets": 0
        }
       },
       {
        "box": {
         "id": "sync-out-help",
         "maxclass": "comment",
         "patching_rect": [
          240,
          374,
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
         "id": "edge",
         "maxclass": "newobj",
         "patching_rect": [
          460,
          250,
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
          460,
          280,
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
          460,
          310,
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
         "id": "cycles-help",
         "maxclass": "comment",
         "patching_rect": [
          525,
          310,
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
         "id": "osc-gain",
         "maxclass": "newobj",
         "patching_rect": [
          20,
          250,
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
         "id": "osc-dac",
         "maxclass": "ezdac~",
         "patching_rect": [
          20,
          290,
          45,
          45
         ],
         "numinlets": 2,
         "numoutlets": 0
        }
       },
       {
        "box": {
         "id": "osc-dac-help",
         "maxclass": "comment",
         "patching_rect": [
          70,
          305,
          110,
          20
         ],
         "text": "click to hear it",
         "numinlets": 1,
         "numoutlets": 0,
         "fontsize": 12.0
        }
       },
       {
        "box": {
         "id": "audio-help",
         "maxclass": "comment",
         "patching_rect": [
          20,
          336,
          60,
          20
         ],
         "text": "Audio",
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
          "osc",
          1
         ],
         "destination": [
          "pulses",
          0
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
       },
       {
        "patchline": {
         "source": [
          "osc",
          0
         ],
         "destination": [
          "osc-gain",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "osc-gain",
          0
         ],
         "destination": [
          "osc-dac",
          0
         ]
        }
       },
       {
        "patchline": {
         "source": [
          "osc-gain",
          0
         ],
         "destination": [
          "osc-dac",
          1
         ]
        }
       }
      ]
     },
     "saved_object_attributes": {
      "description": "",
      "digest": "",
      "globalpatchername": "",
      "tags": ""
     }
    }
   }
  ],
  "lines": []
 }
}
