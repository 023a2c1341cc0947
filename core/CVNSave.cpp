// The chunked writer: chunk output into scratch space compressed into
// compound-file streams, object numbering, reference lists and the directories.
#include "core/CVNSave.h"

#include "core/CVNFileFormat.h"
#include "core/CVNFileReports.h"
#include "core/CVNFileTexts.h"
#include "core/CVNPresetDesc.h"
#include "host/base/Assert.h"
#include "host/base/Strings.h"
#include "host/object/Animatable.h"
#include "host/object/ChunkFormat.h"
#include "host/object/ClassDirectory.h"
#include "host/object/DllDir.h"
#include "host/object/NoteTrack.h"
#include "host/object/PlaceholderObject.h"
#include "host/object/ReferenceMaker.h"
#include "host/object/ReferenceTarget.h"
#include "host/storage/CompressedStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Corvane {

namespace {

// Saves a graph of host objects into compound-file streams as nested chunks, each chunk's length
// being filled in when the chunk ends. CVNSave keeps a stack of open chunks and passes the bytes
// to TempStreamWriter, which gathers them in scratch space, writes in place, or uses a small
// buffer when scratch space cannot be had. Writing an object stream first numbers the objects and
// enters their classes and DLLs in shared tables. The two directory streams write out those
// tables, so they must come after the object streams that fill them. Failures gather in
// errorState_, which the stream writers check before they report success.
constexpr DWORD kCreateStreamMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

std::wstring WideFromNarrow(const char* text) { return text ? WideFromUtf8(text) : std::wstring(); }

// Folds the upper half of the address into the lower, clears the top bit and takes the remainder.
// slots must not be zero; GetRefID tests for an empty table first, and NumberObjects hashes
// nothing when there are no objects.
std::size_t HashSlot(const void* object, std::size_t slots) {
    auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
    return static_cast<std::size_t>(((a ^ (a >> 32)) & 0x7FFFFFFFFFFFFFFFull) % slots);
}

// First pass of the numbering: clears the visited mark everywhere.
class ClearFlagEP : public SaveEnumProc {
public:
    void proc(ReferenceMaker* maker) override { maker->ClearAFlag(kVisitedFlag); }
    // Returning 0 lets this pass go on through objects that still carry a mark from an earlier
    // enumeration. Stopping at them could leave stale marks further down, and the second pass
    // would then miss those objects.
    int terminate(ReferenceMaker*) override { return 0; }
};

// Second pass: lists every object once, in the host's enumeration order.
class BuildIndexEP : public SaveEnumProc {
public:
    explicit BuildIndexEP(std::vector<ReferenceMaker*>& objects) : objects_(objects) {}
    void proc(ReferenceMaker* maker) override { objects_.push_back(maker); }
    int terminate(ReferenceMaker* maker) override {
        // A marked object was met before, by another reference path. Returning 1 ends the walk
        // there, which keeps shared objects from being listed twice and reference cycles from
        // running on forever.
        if (maker->TestAFlag(kVisitedFlag)) return 1;
        maker->SetAFlag(kVisitedFlag);
        return 0;
    }

private:
    std::vector<ReferenceMaker*>& objects_;
};

}  // namespace

// ---------------------------------------------------------------------------
// TempStreamWriter

bool TempStreamWriter::Begin(IStream* stream, const wchar_t* name) {
    stream_ = stream;
    name_ = name;
    position_ = size_ = 0;
    cursor_ = fill_ = 0;
    bufferStart_ = 0;
    inPlace_ = inPlaceOpen_ = false;
    if (scratch_.Create()) {
        // Mode "wb0" needs no scratch space: bytes go through stored_ straight to their position
        // in the stream. If that open fails, Begin still returns true; the failure shows at the
        // first Write of data and again in Finish.
        if (std::strcmp(mode_, "wb0") == 0) {
            scratch_.Close();
            inPlace_ = true;
            inPlaceOpen_ = stored_.Open(stream);
        }
        return true;
    }
    // Without scratch space the writer falls back to a fixed buffer in front of the stream. The
    // false result tells the caller about the fallback only; writing can go on.
    if (buffer_.size() != kBufferCapacity) buffer_.assign(kBufferCapacity, 0);
    return false;
}

bool TempStreamWriter::WriteToStream(const void* data, std::size_t n) {
    if (n == 0) return true;
    ULONG written = 0;
    // An IStream may report success and still take fewer bytes than asked, so the count is
    // compared too.
    return stream_ && SUCCEEDED(stream_->Write(data, static_cast<ULONG>(n), &written)) && written == n;
}

// Without scratch space: the stream stands at bufferStart_ while bytes are
// buffered; afterwards it stands at the logical position.
bool TempStreamWriter::Flush() {
    if (fill_ == 0) {
        cursor_ = 0;
        return true;
    }
    bool ok = WriteToStream(buffer_.data(), fill_);
    // The stream now stands behind all fill_ bytes, but the logical position may lie earlier after
    // a seek back. With bufferStart_ 100, fill_ 50 and cursor_ 20, the stream is moved from 150
    // back to 120, which becomes the new bufferStart_.
    if (ok && cursor_ != fill_)
        ok = SUCCEEDED(stream_->Seek(static_cast<std::int64_t>(bufferStart_ + cursor_), STREAM_SEEK_SET, nullptr));
    bufferStart_ += cursor_;
    cursor_ = fill_ = 0;
    return ok;
}

std::size_t TempStreamWriter::Write(const void* data, std::size_t n, bool& failed) {
    failed = false;
    if (n == 0) return 0;
    if (inPlace_) {
        if (!inPlaceOpen_ || !stored_.WriteAt(position_, data, n)) return failed = true, 0;
        position_ += n;
        size_ = std::max(size_, position_);
        return n;
    }
    if (scratch_.IsOpen()) {
        // Space is reserved before anything is touched, because growing may move the data; Data()
        // is fetched again afterwards for the same reason.
        if (!scratch_.Reserve(position_ + n)) return failed = true, 0;
        // Scratch space may be reused memory: a seek past the end leaves a
        // gap that must read as zeros.
        if (position_ > size_) std::memset(scratch_.Data() + size_, 0, position_ - size_);
        std::memcpy(scratch_.Data() + position_, data, n);
        position_ += n;
        // Rewriting earlier bytes must not shorten the stream, so the size grows only when the
        // position passes it.
        size_ = std::max(size_, position_);
        return n;
    }
    // The buffer is emptied when the new bytes do not fit behind the cursor. Data larger than the
    // whole buffer then goes straight to the stream, and bufferStart_ moves on by n so that the
    // logical position stays right.
    if (cursor_ + n > buffer_.size()) {
        if (!Flush()) return failed = true, 0;
        if (n > buffer_.size()) {
            if (!WriteToStream(data, n)) return failed = true, 0;
            bufferStart_ += n;
            return n;
        }
    }
    std::memcpy(buffer_.data() + cursor_, data, n);
    cursor_ += n;
    // Keeps buffered bytes behind the cursor when a chunk length is patched. With 26 bytes
    // buffered, a seek to 2 and a write of 4 leave cursor_ at 6 and fill_ at 26.
    fill_ = std::max(fill_, cursor_);
    return n;
}

bool TempStreamWriter::Seek(std::uint64_t p) {
    if (scratch_.IsOpen() || inPlace_) {
        position_ = p;
        return true;
    }
    // Both ends count as inside the buffer, so a return to the end of the data needs no flush.
    // With bufferStart_ 100 and fill_ 50, positions 100 to 150 only move the cursor, while 151
    // flushes and seeks the stream.
    if (p >= bufferStart_ && p <= bufferStart_ + fill_) {
        cursor_ = static_cast<std::size_t>(p - bufferStart_);
        return true;
    }
    bool ok = Flush();
    // The flush result is tested last so that the seek is tried even after a failed flush; either
    // failure makes the result false.
    ok = stream_ && SUCCEEDED(stream_->Seek(static_cast<std::int64_t>(p), STREAM_SEEK_SET, nullptr)) && ok;
    bufferStart_ = p;
    return ok;
}

bool TempStreamWriter::Finish() {
    bool ok = true;
    if (inPlace_) {
        ok = inPlaceOpen_ && stored_.Close();
        inPlace_ = inPlaceOpen_ = false;
    } else if (scratch_.IsOpen()) {
        // The whole stream lies in the mapping: it is compressed from there.
        CompressedStream* writer = CompressedStreamOpen(stream_, name_, 0, mode_);
        if (!writer) {
            ok = false;
        } else {
            // The compressor takes its length as a long, which has 32 bits on Windows, so the data
            // goes out in pieces of at most 1 GiB. A size of 1.5 GiB gives one piece of 1 GiB and
            // one of 0.5 GiB.
            constexpr std::uint64_t kPiece = 1u << 30;
            for (std::uint64_t at = 0; ok && at < size_; at += kPiece) {
                long n = static_cast<long>(std::min(kPiece, size_ - at));
                ok = CompressedStreamWrite(writer, scratch_.Data() + at, n) == n;
            }
            // Closing can fail after every write went through, so its result counts as well. It
            // runs even after a failed write, to give the writer back.
            if (CompressedStreamClose(writer) != 0) ok = false;
        }
        scratch_.Close();
    } else {
        ok = Flush();
    }
    stream_ = nullptr;
    return ok;
}

// Drops the stream without flushing the buffer or compressing the scratch data. It may be called
// when nothing is open, as the destructor does after a normal close.
void TempStreamWriter::Abandon() {
    if (inPlaceOpen_) stored_.Close();
    inPlace_ = inPlaceOpen_ = false;
    scratch_.Close();
    stream_ = nullptr;
    cursor_ = fill_ = 0;
    position_ = size_ = 0;
}

// ---------------------------------------------------------------------------
// CVNSave: chunks and data

CVNSave::CVNSave(IStorage* storage) : storage_(storage) {}

CVNSave::~CVNSave() {
    // The writer lets go of the stream before the reference is released, since stored_ may still
    // be open on it.
    writer_.Abandon();
    if (stream_) stream_->Release();
}

bool CVNSave::OpenStream(const wchar_t* name) {
    // A stream given up after an error can leave frames on the stack; they must not become parents
    // of the new stream's chunks.
    chunks_.clear();
    IStream* stream = nullptr;
    if (!storage_ || FAILED(storage_->CreateStream(name, kCreateStreamMode, 0, 0, &stream)) || !stream) return false;
    stream_ = stream;
    // Missing scratch space is no error, since the buffered path takes over. The user is warned
    // once per CVNSave, not once per stream.
    if (!writer_.Begin(stream_, name) && !tempFailureReported_) {
        ReportToUser(SYSLOG_WARN, FileTexts::DiskError(), FileTexts::NoTempFileOnSave());
        tempFailureReported_ = true;
    }
    return true;
}

bool CVNSave::CloseStream() {
    // Finish must run before the release below, because it may still write the gathered bytes into
    // the stream.
    bool ok = stream_ && writer_.Finish();
    if (stream_) stream_->Release();
    stream_ = nullptr;
    if (!ok) SetError(2);
    return ok;
}

// Leaves the kind of the open chunk alone, unlike Write. Chunk headers and the ready-made chunks
// of placeholders go through here, so they do not mark their parent as a data chunk.
std::size_t CVNSave::RawWrite(const void* data, std::size_t n, bool& failed) {
    failed = false;
    if (!stream_) return failed = true, 0;
    // Chunk lengths have 31 bits: a stream that grows past them cannot be
    // described, so it fails instead of carrying wrong lengths.
    if (writer_.Position() + n > kMaxStreamPosition) return failed = true, 0;
    return writer_.Write(data, n, failed);
}

// Gives the object's number in the current stream, or -1 for null and for objects that were not
// numbered. The address must be that of the ReferenceMaker part, because this is what
// NumberObjects stored.
int CVNSave::GetRefID(void* target) {
    if (!target) return -1;
    if (!objectHash_.empty()) {
        std::size_t slots = objectHash_.size();
        auto key = reinterpret_cast<std::uintptr_t>(target);
        for (std::size_t slot = HashSlot(target, slots);; slot = (slot + 1) % slots) {
            // An empty slot ends the search: linear probing would have put the object there at the
            // latest. The table has three slots per object, so an empty one is always found.
            if (objectHash_[slot].first == 0) return -1;
            if (objectHash_[slot].first == key) return objectHash_[slot].second;
        }
    }
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (static_cast<void*>(objects_[i]) == target) return static_cast<int>(i);
    return -1;
}

void CVNSave::BeginChunk(USHORT id) {
    // A chunk that gets a child becomes a container (kind 1). Write marks data chunks as kind 2,
    // and a new chunk stays 0 until one of the two happens.
    if (!chunks_.empty()) {
        if (chunks_.back().kind == 2)
            ReportToUser(SYSLOG_WARN, FileTexts::FileSaveError(), "Can't begin chunk inside Data chunk");
        chunks_.back().kind = 1;
    }
    std::uint8_t header[kChunkHeaderSize];
    StoreLE16(header, id);
    StoreLE32(header + 2, kChunkLengthFiller);
    bool failed = false;
    if (RawWrite(header, 2, failed) != 2) SetError(failed ? 2 : 1);
    // The frame records where the length field starts, which is after the two id bytes and before
    // the filler. EndChunk seeks back to this position.
    chunks_.push_back({writer_.Position(), 0});
    if (RawWrite(header + 2, 4, failed) != 4) SetError(failed ? 2 : 1);
}

void CVNSave::EndChunk() {
    if (chunks_.empty()) {
        ReportWithDialog(SYSLOG_ERROR, FileTexts::FileOpenError(), "Unbalanced EndChunk");
        return;
    }
    ChunkFrame frame = chunks_.back();
    chunks_.pop_back();
    std::uint64_t end = writer_.Position();
    // The length covers the whole chunk with its six header bytes; the added 2 stands for the id
    // in front of the length field. A chunk at position 0 with 20 data bytes has its length field
    // at 2 and ends at 26, which gives 26 - 2 + 2 = 26.
    std::uint64_t size = end - frame.lengthPosition + 2;
    if (size > kChunkLengthMask) SetError(2);
    std::uint8_t field[4];
    // The top bit of the field tells containers from data chunks, which leaves 31 bits for the
    // length. An empty chunk keeps kind 0 and is written without the bit.
    StoreLE32(field, static_cast<std::uint32_t>(size & kChunkLengthMask) | (frame.kind == 1 ? kChunkContainerBit : 0));
    bool failed = false;
    if (!stream_ || !writer_.Seek(frame.lengthPosition)) {
        SetError(2);
        return;
    }
    if (writer_.Write(field, 4, failed) != 4) SetError(failed ? 2 : 1);
    // Returns to the end of the chunk; otherwise the next chunk would overwrite this one's
    // contents.
    if (!writer_.Seek(end)) SetError(2);
}

IOResult CVNSave::Write(const void* buf, ULONG nbytes, ULONG* nwrit) {
    if (nwrit) *nwrit = 0;
    if (chunks_.empty()) {
        HOST_ASSERT_FAILED();  // data outside any chunk
        return IO_ERROR;
    }
    // An empty write succeeds without marking the chunk as data, so child chunks may still follow.
    if (nbytes == 0) return IO_OK;
    if (chunks_.back().kind == 1) HOST_ASSERT_FAILED();  // data inside a container chunk
    chunks_.back().kind = 2;
    bool failed = false;
    std::size_t written = RawWrite(buf, nbytes, failed);
    if (nwrit) *nwrit = static_cast<ULONG>(written);
    if (failed) {
        SetError(2);
        return IO_ERROR;
    }
    if (written != nbytes) {
        SetError(1);
        return IO_END;
    }
    return IO_OK;
}

IOResult CVNSave::WriteWideBytes(const std::string& utf16) {
    // An empty text adds no bytes, and the chunk around it then consists of its six-byte header
    // alone.
    if (utf16.empty()) return IO_OK;
    return Write(utf16.data(), static_cast<ULONG>(utf16.size()), nullptr);
}

IOResult CVNSave::WriteWString(const wchar_t* str) {
    if (!str) return IO_OK;
    // Going through UTF-8 makes the stored form UTF-16 in little-endian order, whatever the width
    // of wchar_t.
    return WriteWideBytes(Utf16LEBytesFromUtf8(Utf8FromWide(str)));
}

IOResult CVNSave::WriteWString(const char* str) {
    if (!str) return IO_OK;
    return WriteWideBytes(Utf16LEBytesFromUtf8(str));
}

IOResult CVNSave::WriteCString(const char* str) {
    if (!str || !*str) return IO_OK;
    // No terminating zero is written; a reader gets the text's length from the chunk length.
    return Write(str, static_cast<ULONG>(std::strlen(str)), nullptr);
}

IOResult CVNSave::WriteCString(const wchar_t* str) {
    if (!str) return IO_OK;
    std::string utf8 = Utf8FromWide(str);
    return WriteCString(utf8.c_str());
}

// ---------------------------------------------------------------------------
// CVNSave: objects, classes and DLLs

void CVNSave::NumberObjects(ReferenceMaker* root) {
    spareValue_ = 0;
    // Object numbers hold for one stream, so the table and its hash start afresh here. classes_
    // and dlls_ are kept, because the directories serve all object streams written by this
    // CVNSave.
    objects_.clear();
    objectHash_.clear();
    if (!root) return;
    ClearFlagEP clear;
    root->SaveEnum(clear);
    BuildIndexEP build(objects_);
    root->SaveEnum(build);
    for (ReferenceMaker* object : objects_) AddClass(object);
    try {
        // Three slots per object keep the table at most one third full, so probe runs stay short
        // and a free slot is always left.
        objectHash_.assign(3 * objects_.size(), {0, 0});
    } catch (const std::bad_alloc&) {
        objectHash_.clear();  // GetRefID then searches the table
        return;
    }
    std::size_t slots = objectHash_.size();
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        std::size_t slot = HashSlot(objects_[i], slots);
        while (objectHash_[slot].first != 0) slot = (slot + 1) % slots;
        // The value is the object's place in objects_, the same number the reference lists store
        // and the order in which WriteObjectStream writes the objects.
        objectHash_[slot] = {reinterpret_cast<std::uintptr_t>(static_cast<void*>(objects_[i])), static_cast<int>(i)};
    }
}

void CVNSave::AddClass(ReferenceMaker* obj) {
    SClass_ID super = obj->SuperClassID();
    Class_ID cid = obj->ClassID();
    // Derived objects get no entry in the class directory; GetClassIndex and WriteReferences
    // refuse this super class too.
    if (super == GEN_DERIVOB_CLASS_ID) return;
    for (const ClassDirEntry& entry : classes_)
        if (entry.superClassID == super && entry.classID == cid) return;
    SubClassList* list = GetClassDirectory().GetClassList(super);
    if (!list) {
        std::string text =
            FormatText(" Unknown Super Class: SuperID =0x%X, ClassID =(0x%X,0x%X) ", super, cid.PartA(), cid.PartB());
        ReportToUser(SYSLOG_WARN, FileTexts::FileSaveError(), text.c_str());
        return;
    }
    // A class that the host does not know is reported and left out. Its objects are still written,
    // with kNoClassIndex as their chunk id.
    int index = list->FindClass(cid);
    if (index < 0) {
        const char* format = GetCOREInterface()->GetQuietMode() ? " Unknown Unknown class: SuperID =0x%X, ClassID =(0x%X,0x%X) "
                                               : " Unknown class: SuperID =0x%X, ClassID =(0x%X,0x%X) ";
        std::string text = FormatText(format, super, cid.PartA(), cid.PartB());
        ReportToUser(SYSLOG_WARN, FileTexts::FileSaveError(), text.c_str());
        return;
    }
    ClassEntry& hostEntry = (*list)[index];
    ClassDirEntry entry;
    entry.dllIndex = AddDll(hostEntry.DllNumber());
    entry.classID = cid;
    entry.superClassID = super;
    entry.className = WideFromNarrow(hostEntry.ClassName().c_str());
    classes_.push_back(std::move(entry));
}

int CVNSave::AddDll(int hostIndex) {
    // A negative number names no entry of the host's DLL list and goes into the class entry
    // unchanged.
    if (hostIndex < 0) return hostIndex;
    for (std::size_t i = 0; i < dlls_.size(); ++i)
        if (dlls_[i].hostIndex == hostIndex) return static_cast<int>(i);
    DllDir& dir = GetDllDir();
    if (hostIndex >= dir.Count()) return -1;
    const DllDesc& dll = dir[hostIndex];
    // The host's number is kept only to recognise the DLL again. The file uses the position in
    // dlls_, so if host DLLs 7 and 3 are met in that order, they become 0 and 1.
    dlls_.push_back({WideFromNarrow(dll.FileName().c_str()), WideFromNarrow(dll.Description()), hostIndex});
    return static_cast<int>(dlls_.size() - 1);
}

USHORT CVNSave::GetClassIndex(ReferenceMaker* obj) {
    if (!obj) return kNoClassIndex;
    Class_ID cid = obj->ClassID();
    if (cid == kPlaceholderClassID) return kNoClassIndex;
    SClass_ID super = obj->SuperClassID();
    if (super == GEN_DERIVOB_CLASS_ID) {
        HOST_ASSERT_FAILED();
        return kNoClassIndex;
    }
    // The search stops below kNoClassIndex, so a real index can never be mistaken for the value
    // that means no class.
    for (std::size_t i = 0; i < classes_.size() && i < kNoClassIndex; ++i)
        if (classes_[i].superClassID == super && classes_[i].classID == cid) return static_cast<USHORT>(i);
    return kNoClassIndex;
}

void CVNSave::WriteReferences(ReferenceMaker* obj) {
    std::vector<ReferenceTarget*> refs;
    SClass_ID super = obj->SuperClassID();
    if (super == GEN_DERIVOB_CLASS_ID) {
        HOST_ASSERT_FAILED();
        return;
    }
    // This class is written with exactly one null reference, whatever it reports itself. With n =
    // 1 and none set, the test 0 < 0 below fails, so the list is dense and holds a single -1.
    if (super == SYSTEM_CLASS_ID && obj->ClassID() == Class_ID(kSingleNullRefClassA, 0)) {
        refs.push_back(nullptr);
    } else {
        int n = obj->NumRefs();
        refs.reserve(static_cast<std::size_t>(std::max(n, 0)));
        for (int i = 0; i < n; ++i) refs.push_back(obj->GetReference(i));
    }
    // An object without references gets no reference chunk at all.
    if (refs.empty()) return;
    int n = static_cast<int>(refs.size());
    int set = static_cast<int>(std::count_if(refs.begin(), refs.end(), [](ReferenceTarget* r) { return r; }));
    std::vector<std::uint8_t> bytes;
    auto put = [&bytes](std::int32_t v) {
        std::uint8_t b[4];
        StoreLE32(b, static_cast<std::uint32_t>(v));
        bytes.insert(bytes.end(), b, b + 4);
    };
    // The cast to ReferenceMaker comes before the change to void*, so that the address matches the
    // one hashed in NumberObjects even if the base part lies at another offset.
    auto refID = [this](ReferenceTarget* r) { return r ? GetRefID(static_cast<ReferenceMaker*>(r)) : -1; };
    // Picks the form that is not larger. Dense takes 4 bytes per reference, sparse 4 for the count
    // and 8 per set one. With n = 10, four set references take 36 bytes sparse against 40 dense;
    // five would take 44, so they go dense.
    if (set < n / 2) {
        BeginChunk(kSparseRefsChunk);
        put(n);
        for (int i = 0; i < n; ++i) {
            if (!refs[i]) continue;
            put(i);
            put(refID(refs[i]));
        }
    } else {
        BeginChunk(kDenseRefsChunk);
        for (ReferenceTarget* r : refs) put(refID(r));
    }
    Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    EndChunk();
}

// ---------------------------------------------------------------------------
// CVNSave: streams

IOResult CVNSave::WritePresetDescStream(const CVNPresetDesc& desc) {
    if (!OpenStream(FileTexts::kPresetDescStreamName)) return IO_ERROR;
    BeginChunk(kPresetDescChunk);

    BeginChunk(kPresetFlagsChunk);
    std::uint8_t show = desc.m_showInDepot ? 1 : 0, second = desc.m_secondFlag ? 1 : 0;
    std::uint8_t preset[8], kind[8];
    // The flags chunk has a fixed layout of 18 bytes: two flag bytes, then two class ids of 8
    // bytes each, PartA before PartB.
    StoreLE32(preset, desc.m_presetClassID.PartA());
    StoreLE32(preset + 4, desc.m_presetClassID.PartB());
    StoreLE32(kind, desc.m_operatorClassID.PartA());
    StoreLE32(kind + 4, desc.m_operatorClassID.PartB());
    Write(&show, 1, nullptr);
    Write(&second, 1, nullptr);
    Write(preset, 8, nullptr);
    Write(kind, 8, nullptr);
    EndChunk();

    BeginChunk(kPresetDepotNameChunk);
    WriteWString(desc.m_depotName.c_str());
    EndChunk();
    BeginChunk(kPresetDescriptionChunk);
    WriteWString(desc.m_description.c_str());
    EndChunk();

    // The leading bytes carry no value; the last two pixels do not fit.
    std::uint8_t icon[kPresetIconChunkSize] = {};
    for (int i = 0; i < kPresetIconStoredPixels; ++i)
        StoreLE32(icon + kPresetIconSkippedBytes + 4 * i, desc.m_icon[static_cast<std::size_t>(i)]);
    BeginChunk(kPresetIconChunk);
    Write(icon, sizeof icon, nullptr);
    EndChunk();

    EndChunk();
    bool written = errorState_ == 0;
    // CloseStream stands first in the test so that it runs even when a write has failed.
    return CloseStream() && written ? IO_OK : IO_ERROR;
}

IOResult CVNSave::WriteObjectStream(ReferenceMaker* root, const wchar_t* streamName, USHORT topChunkID) {
    // Numbering comes first because the class index and the references of the first object may
    // already depend on entries further on in the tables.
    NumberObjects(root);
    if (!OpenStream(streamName)) return IO_ERROR;
    auto fail = [this] {
        // The writer is abandoned before the stream is released. Frames left in chunks_ are
        // cleared by the next OpenStream.
        writer_.Abandon();
        if (stream_) stream_->Release();
        stream_ = nullptr;
        SetError(2);
        return IO_ERROR;
    };
    BeginChunk(topChunkID);
    const int topDepth = CurChunkDepth();
    for (ReferenceMaker* obj : objects_) {
        // The chunk id of an object is its position in the class directory. Its number is not
        // stored; it follows from the order of the chunks.
        BeginChunk(GetClassIndex(obj));
        if (auto* appData = static_cast<AnimAppData*>(obj->aprops.FindProperty(PROPID_APPDATA))) {
            BeginChunk(kAppDataChunk);
            appData->Save(this);
            EndChunk();
            if (errorState_) return fail();
        }
        WriteReferences(obj);
        // Taken inside the object's own chunk, after application data and references, so that
        // whatever Save opens can be measured against it.
        const int depth = CurChunkDepth();
        if (obj->ClassID() == kPlaceholderClassID) {
            // A stand-in for an object whose class was missing: the chunks it
            // kept go out unchanged, and its chunk counts as a container.
            auto* placeholder = static_cast<PlaceholderObject*>(obj->GetInterface(kPlaceholderInterfaceID));
            if (placeholder && !placeholder->rawChunks.empty()) {
                bool failed = false;
                std::size_t n = placeholder->rawChunks.size();
                if (RawWrite(placeholder->rawChunks.data(), n, failed) != n) {
                    SetError(2);
                    return fail();
                }
            }
            // RawWrite does not touch the kind, so the container mark is set by hand; without it
            // the kept chunks would be marked as plain data.
            chunks_.back().kind = 1;
        } else {
            // The flag is set only around the object's own Save and is cleared before the result
            // is looked at, so the failure path does not leave it behind.
            obj->SetAFlag(kInSaveLoadFlag);
            IOResult result = obj->Save(this);
            obj->ClearAFlag(kInSaveLoadFlag);
            // An object that reports a failed save fails the file, even when
            // every byte it wrote went through.
            if (errorState_ || result != IO_OK) return fail();
        }
        if (CurChunkDepth() != depth) {
            TSTR name;
            obj->GetClassName(name);
            GetHostLog().LogEntry(SYSLOG_ERROR, DISPLAY_DIALOG, FileTexts::FileSaveError(),
                                  "Unbalanced BeginChunk in %s", name.c_str());
            // Chunks left open are closed so that the stream stays readable;
            // an object that closed chunks it did not open broke the stream.
            if (CurChunkDepth() < depth) return fail();
            while (CurChunkDepth() > depth) EndChunk();
        }
        EndChunk();
        // A last check on the balance: only the top chunk may be open before the next object
        // begins.
        if (CurChunkDepth() != topDepth) return fail();
    }
    EndChunk();
    IOResult result = errorState_ == 0 ? IO_OK : IO_ERROR;
    if (!CloseStream()) result = IO_ERROR;
    return result;
}

IOResult CVNSave::WriteScriptedDefsStream() {
    // Without definitions no stream is created, and this counts as success.
    if (!HaveScriptedCustAttribDefs()) return IO_OK;
    if (!OpenStream(FileTexts::kScriptedDefsStreamName)) return IO_ERROR;
    IOResult result = SaveScriptedCustAttribDefs(this);
    if (errorState_) result = IO_ERROR;
    if (!CloseStream()) result = IO_ERROR;
    // Other results, such as IO_END, are reported to the caller as IO_ERROR.
    return result == IO_OK ? IO_OK : IO_ERROR;
}

IOResult CVNSave::WriteDllDirectoryStream() {
    if (!OpenStream(FileTexts::kDllDirectoryStreamName)) return IO_ERROR;
    BeginChunk(kDllDirVersionChunk);
    std::uint8_t version[4];
    StoreLE32(version, kDllDirVersion);
    Write(version, 4, nullptr);
    EndChunk();
    // The order matters: the DLL index in a class entry is the position of the DLL's chunk in this
    // stream.
    for (const DllDirEntry& dll : dlls_) {
        if (errorState_) break;
        BeginChunk(kDllEntryChunk);
        BeginChunk(kDllDescriptionChunk);
        WriteWString(dll.description.c_str());
        EndChunk();
        BeginChunk(kDllFileNameChunk);
        WriteWString(dll.fileName.c_str());
        EndChunk();
        EndChunk();
    }
    bool written = errorState_ == 0;
    return CloseStream() && written ? IO_OK : IO_ERROR;
}

IOResult CVNSave::WriteClassDirectoryStream() {
    if (!OpenStream(FileTexts::kClassDirectoryStreamName)) return IO_ERROR;
    // Entries go out in table order, because the object chunks use these positions as their ids.
    for (const ClassDirEntry& entry : classes_) {
        if (errorState_) break;
        BeginChunk(kClassEntryChunk);
        std::uint8_t header[16];
        // A negative DLL index keeps its bit pattern, so -1 is stored as 0xFFFFFFFF.
        StoreLE32(header, static_cast<std::uint32_t>(entry.dllIndex));
        StoreLE32(header + 4, entry.classID.PartA());
        StoreLE32(header + 8, entry.classID.PartB());
        StoreLE32(header + 12, entry.superClassID);
        BeginChunk(kClassHeaderChunk);
        Write(header, sizeof header, nullptr);
        EndChunk();
        BeginChunk(kClassNameChunk);
        WriteWString(entry.className.c_str());
        EndChunk();
        EndChunk();
    }
    bool written = errorState_ == 0;
    return CloseStream() && written ? IO_OK : IO_ERROR;
}

}  // namespace Corvane
