// Note tracks and custom attributes: per-object extras that files of the
// platform may carry. This host makes none of its own; it keeps note tracks
// that a reader hands it (so a file that has them loads and saves again) and
// answers "no container" and "no definitions" for custom attributes.
#pragma once

#include "host/object/ReferenceTarget.h"

class ICustAttribContainer;

// A note track: its content is kept only as far as the reader needs to step
// over it; saving writes an empty track.
class NoteTrack : public ReferenceTarget {
public:
    Class_ID ClassID() override { return Class_ID(0x7a617602, 0); }
    SClass_ID SuperClassID() override { return 0x0e0; }
    void GetClassName(TSTR& s) override { s = "Note Track"; }
    // Skips every chunk of the track.
    IOResult Load(ILoad* iload) override;
};

// A fresh, empty note track (the reader makes one per track it finds).
NoteTrack* NewDefaultNoteTrack();

// Scripted custom-attribute definitions: none in this host.
BOOL HaveScriptedCustAttribDefs();
IOResult SaveScriptedCustAttribDefs(ISave* isave);
// Skips what a file holds and answers IO_OK.
IOResult LoadScriptedCustAttribDefs(ILoad* iload);
