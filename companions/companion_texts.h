/* The companion programs' own texts: application title and label text.
   Plain macros, because the Windows version resources (.rc) include this
   file too and the resource compiler understands nothing else. */
#ifndef VELMORA_COMPANION_TEXTS_H
#define VELMORA_COMPANION_TEXTS_H

#define LIGHT_UP_TITLE "light_up"
#define LIGHT_UP_LABEL "Velmora viewer Quenlo: lamp on"

#define LIGHT_OUT_TITLE "light_out"
#define LIGHT_OUT_LABEL "Velmora viewer Quenlo: lamp off"

#define GO_HOME_TITLE "go_home"
#define GO_HOME_LABEL "Velmora viewer Quenlo: return to zero"

#define STEP_AHEAD_TITLE "Change slide"
#define STEP_AHEAD_LABEL "Velmora viewer Quenlo: change slide"

#endif
