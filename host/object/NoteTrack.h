// Note tracks and custom attributes: per-object extras that files of the
// platform may carry. This host makes none of its own; it keeps note tracks
// that a reader hands it (so a file that has them loads and saves again) and
// answers "no container" for custom attributes; scripted attribute
// definitions are kept by name and travel with files.
#pragma once

#include "host/object/ReferenceTarget.h"

#include <string>
#include <vector>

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

// Scripted custom-attribute definitions: attribute sets defined by a script,
// each a name and the script text that defines it. The host keeps them for
// the session; files that carry objects made with them save the definitions
// in a stream of their own, so the file can be read where they are unknown.
struct ScriptedCustAttribDef {
    std::string name;
    std::string source;
};
// Adds a definition, replacing one of the same name. An empty name is refused.
bool AddScriptedCustAttribDef(const std::string& name, const std::string& source);
const std::vector<ScriptedCustAttribDef>& GetScriptedCustAttribDefs();
void ClearScriptedCustAttribDefs();

BOOL HaveScriptedCustAttribDefs();
// Chunk 0x0100 per definition: 0x0110 the name, 0x0120 the script (UTF-8).
IOResult SaveScriptedCustAttribDefs(ISave* isave);
// Adds the definitions of a file. A name the host already defines keeps the
// host's definition. A damaged list (a definition without a name, a chunk
// that cannot be read) answers IO_ERROR and adds nothing.
IOResult LoadScriptedCustAttribDefs(ILoad* iload);
