// Note tracks: empty tracks that step over their chunks when loaded, and the
// absent scripted custom-attribute definitions.
#include "host/object/NoteTrack.h"

#include "host/object/ILoad.h"

namespace {

IOResult SkipChunks(ILoad* iload) {
    if (!iload) return IO_ERROR;
    for (;;) {
        IOResult r = iload->OpenChunk();
        if (r == IO_END) return IO_OK;
        if (r != IO_OK) return IO_ERROR;
        if (iload->CloseChunk() != IO_OK) return IO_ERROR;
    }
}

}  // namespace

IOResult NoteTrack::Load(ILoad* iload) { return SkipChunks(iload); }

NoteTrack* NewDefaultNoteTrack() { return new NoteTrack; }

BOOL HaveScriptedCustAttribDefs() { return FALSE; }
IOResult SaveScriptedCustAttribDefs(ISave*) { return IO_OK; }
IOResult LoadScriptedCustAttribDefs(ILoad* iload) { return SkipChunks(iload); }
