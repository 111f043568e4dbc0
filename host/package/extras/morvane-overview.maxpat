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
   620.0,
   440.0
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
      560,
      50
     ],
     "text": "A shape-morphing oscillator: a chain of cosine sweeps and flat holds. Clip 0 is a cosine, Clip 1 a square with smooth edges, Skew bends it towards a ramp; exponential FM, hard sync by signal or bang, a sync-pulse outlet.",
     "numinlets": 1,
     "numoutlets": 0,
     "fontsize": 12.0
    }
   },
   {
    "box": {
     "id": "clip-start",
     "maxclass": "newobj",
     "patching_rect": [
      20,
      110,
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
     "id": "clip",
     "maxclass": "flonum",
     "patching_rect": [
      20,
      140,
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
      85,
      140,
      40,
      20
     ],
     "text": "Clip",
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
      140,
      140,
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
      205,
      140,
      40,
      20
     ],
     "text": "Skew",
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
      180,
      200,
      22
     ],
     "text": "morvane~",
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
     "id": "freq",
     "maxclass": "newobj",
     "patching_rect": [
      250,
      110,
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
     "id": "scope",
     "maxclass": "scope~",
     "patching_rect": [
      20,
      220,
      200,
      120
     ],
     "numinlets": 2,
     "numoutlets": 0
    }
   },
   {
    "box": {
     "id": "gain",
     "maxclass": "newobj",
     "patching_rect": [
      250,
      220,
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
      250,
      260,
      45,
      45
     ],
     "numinlets": 2,
     "numoutlets": 0
    }
   },
   {
    "box": {
     "id": "dac-help",
     "maxclass": "comment",
     "patching_rect": [
      300,
      270,
      120,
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
     "id": "more",
     "maxclass": "comment",
     "patching_rect": [
      20,
      360,
      560,
      50
     ],
     "text": "Every inlet, outlet and message: the help patch (right-click morvane~, then Open morvane~ Help) and the reference page (Reference in the same menu). FM cannot raise the frequency past the sample rate / 8. Licence: MIT (license.txt).",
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
      "clip-start",
      0
     ],
     "destination": [
      "clip",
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
   }
  ]
 }
}
