// Note tracks: empty tracks that step over their chunks when loaded, and the
// absent scripted custom-attribute definitions.
#include "host/object/NoteTrack.h"

#include "host/object/ILoad.h"
#include "host/object/ISave.h"

namespace {

// Steps over the chunks at the current level without reading them: CloseChunk skips whatever is
// left inside, so nested chunks need no opening. IO_END is the normal way out and becomes IO_OK.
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

namespace {

constexpr USHORT kDefChunk = 0x0100;
constexpr USHORT kDefNameChunk = 0x0110;
constexpr USHORT kDefSourceChunk = 0x0120;

std::vector<ScriptedCustAttribDef>& Definitions() {
    static std::vector<ScriptedCustAttribDef> definitions;
    return definitions;
}

// Writes one text as a chunk of its own. An empty text still gets its chunk, with length 0, which
// the loader reads back as empty. The chunk is closed before the result is judged, so nesting
// stays balanced after a failed write, and a short write answers IO_ERROR.
IOResult WriteText(ISave* isave, USHORT id, const std::string& text) {
    isave->BeginChunk(id);
    ULONG written = 0;
    IOResult result = text.empty() ? IO_OK : isave->Write(text.data(), static_cast<ULONG>(text.size()), &written);
    isave->EndChunk();
    return result == IO_OK && written == text.size() ? IO_OK : IO_ERROR;
}

}  // namespace

bool AddScriptedCustAttribDef(const std::string& name, const std::string& source) {
    if (name.empty()) return false;
    // Replacing in place keeps names unique and leaves the definition at its position in the saved
    // order.
    for (ScriptedCustAttribDef& def : Definitions())
        if (def.name == name) {
            def.source = source;
            return true;
        }
    Definitions().push_back({name, source});
    return true;
}

// Answers the live list, not a copy: adding, loading or clearing definitions can invalidate
// references and iterators into it.
const std::vector<ScriptedCustAttribDef>& GetScriptedCustAttribDefs() { return Definitions(); }
void ClearScriptedCustAttribDefs() { Definitions().clear(); }

BOOL HaveScriptedCustAttribDefs() { return Definitions().empty() ? FALSE : TRUE; }

IOResult SaveScriptedCustAttribDefs(ISave* isave) {
    if (!isave) return IO_ERROR;
    for (const ScriptedCustAttribDef& def : Definitions()) {
        isave->BeginChunk(kDefChunk);
        IOResult result = WriteText(isave, kDefNameChunk, def.name);
        if (result == IO_OK) result = WriteText(isave, kDefSourceChunk, def.source);
        isave->EndChunk();
        // Tested only after EndChunk, so the definition's chunk is closed on failure as well.
        if (result != IO_OK) return result;
    }
    return IO_OK;
}

IOResult LoadScriptedCustAttribDefs(ILoad* iload) {
    if (!iload) return IO_ERROR;
    // Definitions gather here first and reach the shared list only once the whole stream has been
    // read, so an error midway leaves that list untouched.
    std::vector<ScriptedCustAttribDef> loaded;
    IOResult result;
    while ((result = iload->OpenChunk()) == IO_OK) {
        bool ok = true;
        if (iload->CurChunkID() == kDefChunk) {
            ScriptedCustAttribDef def;
            IOResult sub = IO_END;
            while (ok && (sub = iload->OpenChunk()) == IO_OK) {
                USHORT id = iload->CurChunkID();
                if (id == kDefNameChunk || id == kDefSourceChunk) {
                    char* text = nullptr;
                    // An empty chunk is an empty text.
                    if (iload->CurChunkLength() == 0)
                        (id == kDefNameChunk ? def.name : def.source).clear();
                    else if (iload->ReadCStringChunk(&text) == IO_OK && text)
                        (id == kDefNameChunk ? def.name : def.source) = text;
                    else
                        ok = false;
                }
                iload->CloseChunk();
            }
            // The inner loop must have ended with IO_END; another result means a sub-chunk header
            // could not be read. Sub-chunks with other ids were just closed and do no harm.
            if (ok && (sub != IO_END || def.name.empty())) ok = false;
            if (ok) loaded.push_back(std::move(def));
        }
        iload->CloseChunk();
        if (!ok) return IO_ERROR;
    }
    if (result != IO_END) return IO_ERROR;
    for (ScriptedCustAttribDef& def : loaded) {
        bool known = false;
        // Searches the list as it grows, so if a file holds the same new name twice, the first is
        // added and the second dropped.
        for (const ScriptedCustAttribDef& mine : Definitions()) known = known || mine.name == def.name;
        if (!known) Definitions().push_back(std::move(def));
    }
    return IO_OK;
}
