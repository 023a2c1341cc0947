// The chunked reader: decompression into scratch space, the directories,
// object creation, references, back-patches and post-load callbacks.
#include "core/CVNLoad.h"

#include "core/CVNFileFormat.h"
#include "core/CVNFileReports.h"
#include "core/CVNFileTexts.h"
#include "core/CVNPresetDesc.h"
#include "host/base/Assert.h"
#include "host/base/Strings.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/NoteTrack.h"
#include "host/object/ObjectStreamSave.h"
#include "host/object/ReferenceMaker.h"
#include "host/object/ReferenceTarget.h"
#include "host/storage/CompressedStream.h"

#include <algorithm>
#include <cstring>

namespace Corvane {

namespace {

constexpr DWORD kOpenStreamMode = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr std::size_t kReservedObjects = 2500;

std::int32_t LoadSigned32(const std::uint8_t* p) { return static_cast<std::int32_t>(LoadLE32(p)); }

}  // namespace

// ---------------------------------------------------------------------------
// TempStreamReader

TempStreamReader::Result TempStreamReader::Open(IStream* stream, const wchar_t* name) {
    Close();
    if (!scratch_.Create()) return Result::NoTempFile;
    reader_ = CompressedStreamOpen(stream, name, 0, "rb");
    if (!reader_) {
        scratch_.Close();
        return Result::Damaged;
    }
    stream->AddRef();
    stream_ = stream;
    // The length is known before anything is decompressed (and bounded by
    // what the stored bytes can expand to), so the space is reserved once.
    long long length = CompressedStreamLength(reader_);
    if (length < 0 || static_cast<std::uint64_t>(length) > kMaxStreamPosition ||
        !scratch_.Reserve(std::max<std::uint64_t>(static_cast<std::uint64_t>(length), 1))) {
        Close();
        return Result::Damaged;
    }
    size_ = static_cast<std::size_t>(length);
    return Result::Ok;
}

TempStreamReader::Result TempStreamReader::Load(IStream* stream, const wchar_t* name) {
    Result result = Open(stream, name);
    if (result != Result::Ok) return result;
    if (!Stage(size_) || !Finish()) {
        Close();
        return Result::Damaged;
    }
    return Result::Ok;
}

bool TempStreamReader::Decode(std::uint8_t* into, std::size_t n) {
    while (!failed_ && n > 0) {
        const long piece = static_cast<long>(std::min<std::size_t>(n, std::size_t{1} << 30));
        const long got = reader_ ? CompressedStreamRead(reader_, into, piece) : -1;
        if (got <= 0) {
            failed_ = true;
            break;
        }
        into += got;
        n -= static_cast<std::size_t>(got);
        decoded_ += static_cast<std::size_t>(got);
    }
    return !failed_;
}

bool TempStreamReader::Stage(std::size_t end) {
    end = std::min(end, size_);
    if (end <= decoded_) return !failed_;
    // A little ahead, so that a run of small reads does not call the
    // decompressor for each.
    constexpr std::size_t kAhead = 4096;
    end = std::min(size_, std::max(end, decoded_ + kAhead));
    return Decode(scratch_.Data() + decoded_, end - decoded_);
}

bool TempStreamReader::ReadInto(std::size_t from, void* into, std::size_t n) {
    if (from > size_ || n > size_ - from) return false;
    if (!Stage(from)) return false;
    auto* out = static_cast<std::uint8_t*>(into);
    const std::size_t staged = std::min(n, decoded_ - from);
    if (staged) std::memcpy(out, scratch_.Data() + from, staged);
    return Decode(out + staged, n - staged);
}

bool TempStreamReader::Finish() {
    if (!reader_) return !failed_;
    bool ok = Stage(size_);
    // Nothing may follow the declared bytes.
    std::uint8_t probe;
    if (ok && CompressedStreamRead(reader_, &probe, 1) != 0) ok = false;
    if (CompressedStreamClose(reader_) != 0) ok = false;
    reader_ = nullptr;
    if (!ok) failed_ = true;
    return ok;
}

void TempStreamReader::Close() {
    if (reader_) CompressedStreamClose(reader_);
    reader_ = nullptr;
    if (stream_) stream_->Release();
    stream_ = nullptr;
    scratch_.Close();
    size_ = decoded_ = 0;
    failed_ = false;
}

// ---------------------------------------------------------------------------
// CVNLoad: chunks, data and text

CVNLoad::CVNLoad(IStorage* storage) : storage_(storage) {
    wideText_.reserve(200);
    narrowText_.reserve(200);
}

CVNLoad::~CVNLoad() {
    chunks_.Reset({});
    stream_.Close();
}

IOResult CVNLoad::CloseChunk() {
    if (chunks_.Depth() == 0) {
        ReportWithDialog(SYSLOG_ERROR, FileTexts::FileOpenError(), "Unbalanced CloseChunk");
        return IO_ERROR;
    }
    return chunks_.CloseChunk();
}

ULONG CVNLoad::CurChunkLength() {
    if (chunks_.Depth() == 0) HOST_ASSERT_FAILED();  // asked with no chunk open
    return chunks_.CurChunkLength();
}

bool CVNLoad::StageAhead(std::size_t ahead) {
    return stream_.Stage(chunks_.Position() + std::min(ahead, chunks_.Remaining().size()));
}

bool CVNLoad::StageRemaining() { return stream_.Stage(chunks_.Position() + chunks_.Remaining().size()); }

IOResult CVNLoad::OpenChunk() {
    if (!StageAhead(kChunkHeaderSize)) return IO_ERROR;
    return chunks_.OpenChunk();
}

USHORT CVNLoad::PeekNextChunkID() {
    if (!StageAhead(2)) return kPeekFailedChunkID;
    return chunks_.PeekNextChunkID();
}

IOResult CVNLoad::Read(void* buf, ULONG nbytes, ULONG* nread) {
    if (nread) *nread = 0;
    // A large read inside a chunk (a channel's values) is decompressed
    // straight into the caller's memory; the rest goes through the scratch space.
    constexpr std::size_t kDirectRead = 64 * 1024;
    std::size_t got = 0;
    if (nbytes >= kDirectRead && chunks_.Depth() > 0) {
        const std::size_t count = std::min<std::size_t>(nbytes, chunks_.Remaining().size());
        if (!stream_.ReadInto(chunks_.Position(), buf, count)) return IO_ERROR;
        got = chunks_.Skip(count);
        if (nread) *nread = static_cast<ULONG>(got);
        return IO_OK;
    }
    if (!StageAhead(nbytes)) return IO_ERROR;
    IOResult result = chunks_.Read(buf, nbytes, &got);
    if (nread) *nread = static_cast<ULONG>(got);
    return result;
}

IOResult CVNLoad::ReadExactly(void* buf, ULONG n) {
    ULONG got = 0;
    IOResult result = Read(buf, n, &got);
    return result == IO_OK && got == n ? IO_OK : IO_ERROR;
}

// The string reads take the rest of the current chunk, which the chunk reader
// has already checked to lie inside the stream.
IOResult CVNLoad::ReadWStringChunk(wchar_t** buf) {
    if (!StageRemaining()) return IO_ERROR;
    std::span<const std::uint8_t> bytes = chunks_.Remaining();
    std::size_t n = bytes.size() & ~std::size_t{1};
    wideText_ = WideFromUtf8(Utf8FromUtf16LEBytes(bytes.data(), n));
    chunks_.SkipRemaining();
    if (buf) *buf = wideText_.data();
    return IO_OK;
}

IOResult CVNLoad::ReadWStringChunk(char** buf) {
    if (!StageRemaining()) return IO_ERROR;
    std::span<const std::uint8_t> bytes = chunks_.Remaining();
    narrowText_ = Utf8FromUtf16LEBytes(bytes.data(), bytes.size() & ~std::size_t{1});
    chunks_.SkipRemaining();
    if (buf) *buf = narrowText_.data();
    return IO_OK;
}

IOResult CVNLoad::ReadCStringChunk(char** buf) {
    if (!StageRemaining()) return IO_ERROR;
    std::span<const std::uint8_t> bytes = chunks_.Remaining();
    narrowText_.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    chunks_.SkipRemaining();
    if (buf) *buf = narrowText_.data();
    return IO_OK;
}

IOResult CVNLoad::ReadCStringChunk(wchar_t** buf) {
    if (!StageRemaining()) return IO_ERROR;
    std::span<const std::uint8_t> bytes = chunks_.Remaining();
    wideText_ = WideFromUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    chunks_.SkipRemaining();
    if (buf) *buf = wideText_.data();
    return IO_OK;
}

// ---------------------------------------------------------------------------
// CVNLoad: objects, back-patches and callbacks

void* CVNLoad::GetAddr(int imaker) {
    if (imaker < 0 || imaker >= NumObjects()) return nullptr;
    const LoadedObjectRecord& record = objects_[static_cast<std::size_t>(imaker)];
    return record.life.Alive() ? record.address : nullptr;
}

void CVNLoad::RecordBackpatch(int imaker, void** patchThis, DWORD) {
    if (!patchThis) return;
    if (void* address = GetAddr(imaker)) {
        *patchThis = address;
        return;
    }
    backpatches_.push_back({patchThis, imaker});
}

void CVNLoad::RegisterPostLoadCallback(PostLoadCallback* cb) {
    if (cb) callbacks_.push_back(cb);
}

ClassDesc* CVNLoad::GetClassDesc(USHORT classIndex) {
    return classIndex < classes_.size() ? classes_[classIndex].classDesc : nullptr;
}

ReferenceMaker* CVNLoad::GetObject(int i) const {
    if (i < 0 || i >= NumObjects()) return nullptr;
    const LoadedObjectRecord& record = objects_[static_cast<std::size_t>(i)];
    return record.life.Alive() ? record.object : nullptr;
}

void CVNLoad::RunPostLoadCallbacks() {
    // Callbacks belong to whoever registered them (a parameter block keeps its
    // own); the reader runs each once and forgets it. Callbacks registered
    // while others run are run in a further round.
    while (!callbacks_.empty()) {
        std::vector<PostLoadCallback*> round;
        round.swap(callbacks_);
        for (int priority = 0; priority <= 10; ++priority)
            for (PostLoadCallback* cb : round)
                if (cb->Priority() == priority) cb->proc(this);
    }
}

void CVNLoad::DeleteLoadedObjects() {
    objects_.clear();
    deferred_.clear();
    backpatches_.clear();
    createdSet_.clear();
    std::vector<std::pair<ReferenceMaker*, ObjectLifeToken>> created;
    created.swap(created_);
    // Deleting one object may delete others that only it referenced; the
    // tokens tell which are still there.
    for (auto& [object, token] : created)
        if (token.Alive()) object->DeleteMe();
}

std::string CVNLoad::ClassNameOf(ReferenceMaker* obj) {
    TSTR name;
    if (obj) obj->GetClassName(name);
    return name.str();
}

// ---------------------------------------------------------------------------
// CVNLoad: streams

CVNLoad::OpenResult CVNLoad::OpenAndDecompress(const wchar_t* name, bool lazily) {
    chunks_.Reset({});
    stream_.Close();
    IStream* stream = nullptr;
    if (!storage_ || FAILED(storage_->OpenStream(name, nullptr, kOpenStreamMode, 0, &stream)) || !stream)
        return OpenResult::Missing;
    TempStreamReader::Result result = lazily ? stream_.Open(stream, name) : stream_.Load(stream, name);
    stream->Release();
    if (result == TempStreamReader::Result::NoTempFile) {
        ReportToUser(SYSLOG_ERROR, FileTexts::DiskError(), FileTexts::NoTempFileOnLoad());
        return OpenResult::NoTempFile;
    }
    if (result != TempStreamReader::Result::Ok) return OpenResult::Damaged;
    chunks_.Reset(stream_.Bytes());
    return OpenResult::Ok;
}

void CVNLoad::ReportNotValid() {
    ReportWithDialog(SYSLOG_ERROR, FileTexts::FileOpenError(), FileTexts::NotValidFile());
}

IOResult CVNLoad::LoadDirectories() {
    // Scripted attribute definitions the file carries join the host's. A
    // stream that cannot be decompressed is passed over; one whose content
    // is damaged refuses the file.
    if (OpenAndDecompress(FileTexts::kScriptedDefsStreamName) == OpenResult::Ok) {
        IOResult defs = LoadScriptedCustAttribDefs(this);
        chunks_.Reset({});
        stream_.Close();
        if (defs != IO_OK) return IO_ERROR;
    }

    IOResult result = LoadDllDirectory();
    if (result != IO_OK) return result;
    result = LoadClassDirectory();
    if (result != IO_OK) return result;
    if (missingClasses_) {
        // Captioned with the library's name, the text names the problem.
        ReportToUser(SYSLOG_ERROR, FileTexts::Corvane(), FileTexts::MissingDlls());
        return IO_END;
    }
    return IO_OK;
}

IOResult CVNLoad::LoadDllDirectory() {
    if (OpenAndDecompress(FileTexts::kDllDirectoryStreamName) != OpenResult::Ok) return IO_ERROR;
    IOResult result = IO_OK;
    for (;;) {
        IOResult open = OpenChunk();
        if (open == IO_END) break;
        if (open != IO_OK) {
            result = IO_ERROR;
            break;
        }
        if (CurChunkID() == kDllEntryChunk) {
            LoadedDllEntry entry;
            IOResult sub;
            while ((sub = OpenChunk()) == IO_OK) {
                wchar_t* text = nullptr;
                if (CurChunkID() == kDllFileNameChunk && ReadWStringChunk(&text) == IO_OK) entry.fileName = text;
                if (CurChunkID() == kDllDescriptionChunk && ReadWStringChunk(&text) == IO_OK) entry.description = text;
                CloseChunk();
            }
            if (sub != IO_END) result = IO_ERROR;
            dlls_.push_back(std::move(entry));
        } else if (CurChunkID() == kDllDirVersionChunk) {
            std::uint8_t version[4];
            if (ReadExactly(version, 4) != IO_OK)
                result = IO_ERROR;
            else
                dllDirVersion_ = LoadLE32(version);
        }
        CloseChunk();
        if (result != IO_OK) break;
    }
    stream_.Close();
    chunks_.Reset({});
    return result;
}

IOResult CVNLoad::LoadClassDirectory() {
    if (OpenAndDecompress(FileTexts::kClassDirectoryStreamName) != OpenResult::Ok) {
        ReportNotValid();
        return IO_ERROR;
    }
    ClassDirectory& directory = GetClassDirectory();
    IOResult result = IO_OK;
    for (;;) {
        IOResult open = OpenChunk();
        if (open == IO_END) break;
        if (open != IO_OK) {
            result = IO_ERROR;
            break;
        }
        if (CurChunkID() != kClassEntryChunk) {
            CloseChunk();
            continue;
        }
        LoadedClassEntry entry;
        bool haveHeader = false;
        IOResult sub;
        while ((sub = OpenChunk()) == IO_OK) {
            if (CurChunkID() == kClassHeaderChunk) {
                std::uint8_t header[16];
                if (ReadExactly(header, sizeof header) != IO_OK) {
                    result = IO_ERROR;
                } else {
                    entry.dllIndex = LoadSigned32(header);
                    entry.classID = Class_ID(LoadLE32(header + 4), LoadLE32(header + 8));
                    entry.superClassID = LoadLE32(header + 12);
                    haveHeader = true;
                }
            } else if (CurChunkID() == kClassNameChunk) {
                wchar_t* text = nullptr;
                if (ReadWStringChunk(&text) == IO_OK) entry.className = text;
            }
            CloseChunk();
            if (result != IO_OK) break;
        }
        CloseChunk();
        // An entry without its ids cannot name a class.
        if (result != IO_OK || sub == IO_ERROR || !haveHeader) {
            result = IO_ERROR;
            break;
        }
        ClassEntry* hostEntry = directory.FindClassEntry(entry.superClassID, entry.classID);
        // Every module of this host registers its classes already loaded; an
        // entry that is not is a module that failed to come in.
        if (hostEntry && !hostEntry->IsLoaded()) {
            result = IO_ERROR;
            break;
        }
        entry.classDesc = hostEntry ? hostEntry->CD() : nullptr;
        if (!entry.classDesc) {
            missingClasses_ = true;
            if (!directory.FindClass(entry.superClassID, kPlaceholderClassID)) {
                std::string text = FormatText(" Unknown class, no stand-in: SuperID =0x%X, ClassID =(0x%X,0x%X) ",
                                              entry.superClassID, entry.classID.PartA(), entry.classID.PartB());
                ReportWithDialog(SYSLOG_ERROR, FileTexts::FileOpenError(), text.c_str());
            }
        }
        classes_.push_back(std::move(entry));
    }
    stream_.Close();
    chunks_.Reset({});
    if (result != IO_OK) ReportNotValid();
    return result;
}

IOResult CVNLoad::OpenObjectStream(const wchar_t* name) {
    return OpenAndDecompress(name, true) == OpenResult::Ok ? IO_OK : IO_ERROR;
}

IOResult CVNLoad::ReadReferenceList(LoadedObjectRecord& record, bool sparse) {
    if (!StageRemaining()) return IO_ERROR;
    std::span<const std::uint8_t> bytes = chunks_.Remaining();
    record.refs.clear();
    if (!sparse) {
        // One index per reference; the list cannot be longer than its chunk.
        std::size_t n = bytes.size() / 4;
        record.refs.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            record.refs.push_back({static_cast<std::int32_t>(i), LoadSigned32(bytes.data() + 4 * i)});
    } else {
        if (bytes.size() < 4) return IO_ERROR;
        // The count only bounds the reference numbers; nothing is allocated by it.
        std::int32_t count = LoadSigned32(bytes.data());
        std::size_t pairs = (bytes.size() - 4) / 8;
        for (std::size_t p = 0; p < pairs; ++p) {
            std::int32_t reference = LoadSigned32(bytes.data() + 4 + 8 * p);
            std::int32_t index = LoadSigned32(bytes.data() + 8 + 8 * p);
            if (reference >= 0 && reference < count) record.refs.push_back({reference, index});
        }
    }
    chunks_.SkipRemaining();
    return IO_OK;
}

IOResult CVNLoad::CreateAndLoad(LoadedObjectRecord& record, AnimAppData*& appData) {
    USHORT k = record.chunkID;
    if (k == 0xFFFF || k == kReservedObjectChunkA || k == kReservedObjectChunkB || k >= classes_.size())
        return IO_ERROR;
    ClassDesc* cd = classes_[k].classDesc;
    if (!cd) return IO_ERROR;
    void* address = cd->Create(TRUE);
    if (!address) return IO_ERROR;
    // Descriptors answer their new object as an untyped pointer to it; every
    // class of the object model starts with Animatable.
    auto* animatable = static_cast<Animatable*>(address);
    if (!animatable->IsRefMaker()) {
        animatable->DeleteThis();
        return IO_ERROR;
    }
    auto* obj = static_cast<ReferenceMaker*>(animatable);
    created_.push_back({obj, obj->GetLifeToken()});
    createdSet_.emplace(obj, int(created_.size()) - 1);
    record.object = obj;
    record.address = address;
    record.classDesc = cd;
    record.life = obj->GetLifeToken();
    objects_.push_back(record);
    // AppData goes on before the object's own load, as the scene loader puts
    // it, so that whatever that load sets off already finds it; it merges
    // with AppData the new object made for itself.
    if (appData) {
        obj->aprops.Append(appData);
        appData = nullptr;
    }

    if (PeekNextChunkID() == kCustAttribChunk) {
        obj->ClearAFlag(kInSaveLoadFlag);
        if (OpenChunk() != IO_OK) return IO_ERROR;
        obj->ReferenceMaker::Load(this);
        CloseChunk();
    }
    obj->SetAFlag(kInSaveLoadFlag);
    IOResult result = obj->Load(this);
    obj->ClearAFlag(kInSaveLoadFlag);

    const int self = NumObjects() - 1;
    for (auto [i, j] : record.refs) {
        // A reference to itself would be a loop no saved object can have.
        if (j < 0 || j == self) continue;
        int r = obj->RemapRefOnLoad(i);
        if (r < 0 || r >= obj->NumRefs()) continue;
        if (j < NumObjects()) {
            if (SetLoadedReference(obj, r, GetObject(j)) != IO_OK && result == IO_OK) result = IO_ERROR;
        } else {
            deferred_.push_back({obj, r, j});
        }
    }
    // An object whose read met a damaged block of the stream has done
    // nothing wrong: the load fails without a word, as below.
    if (result != IO_OK && !stream_.Failed()) {
        std::string text = std::string(FileTexts::ErrorLoading()) + " " + ClassNameOf(obj);
        // The file is refused as a whole below: the words say so rather
        // than what the object would have run with.
        const std::string loss = obj->LoadLossText(false);
        if (!loss.empty()) text += ": " + loss;
        ReportWithDialog(SYSLOG_ERROR, FileTexts::FileOpenError(), text.c_str());
    }
    return result;
}

IOResult CVNLoad::LoadObjects(USHORT topChunkA, USHORT topChunkB) {
    objects_.clear();
    objects_.reserve(kReservedObjects);
    deferred_.clear();
    backpatches_.clear();
    if (OpenChunk() != IO_OK || (CurChunkID() != topChunkA && CurChunkID() != topChunkB)) {
        stream_.Close();
        chunks_.Reset({});
        return IO_ERROR;
    }
    const int topDepth = CurChunkDepth();
    IOResult result = IO_OK;
    for (;;) {
        IOResult open = OpenChunk();
        if (open == IO_END) break;
        if (open != IO_OK) {
            result = IO_ERROR;
            break;
        }
        LoadedObjectRecord record;
        record.chunkID = CurChunkID();
        AnimAppData* appData = nullptr;
        IOResult step = IO_OK;
        // Note tracks are not part of this host's object model: skipped.
        while (step == IO_OK && PeekNextChunkID() == kNoteTrackChunk)
            step = OpenChunk() == IO_OK ? CloseChunk() : IO_ERROR;
        if (step == IO_OK && PeekNextChunkID() == kAppDataChunk) {
            if (OpenChunk() != IO_OK) {
                step = IO_ERROR;
            } else {
                appData = new AnimAppData;
                if (appData->Load(this) != IO_OK) step = IO_ERROR;
                CloseChunk();
            }
        }
        if (step == IO_OK) {
            USHORT next = PeekNextChunkID();
            if (next == kDenseRefsChunk || next == kSparseRefsChunk) {
                step = OpenChunk() == IO_OK ? ReadReferenceList(record, next == kSparseRefsChunk) : IO_ERROR;
                if (step == IO_OK) CloseChunk();
            }
        }
        if (step == IO_OK) step = CreateAndLoad(record, appData);
        if (step != IO_OK) {
            delete appData;
            // A stream that cannot be decompressed fails the load as it did
            // when it was decompressed whole before reading: without a word
            // (callers report the file).
            if (step == IO_ERROR && !stream_.Failed())
                ReportWithDialog(SYSLOG_ERROR, FileTexts::FileOpenError(), FileTexts::PartiallyLoaded());
            if (record.object && !objects_.empty() && objects_.back().object == record.object) objects_.pop_back();
            result = step;
            break;
        }
        if (CurChunkDepth() != topDepth + 1) {
            // An object that leaves chunks open has read the stream wrongly:
            // nothing after it can be trusted, and the load fails.
            std::string text = FormatText("Unbalanced BeginChunk in %s", ClassNameOf(record.object).c_str());
            if (!stream_.Failed()) ReportWithDialog(SYSLOG_ERROR, FileTexts::FileOpenError(), text.c_str());
            delete appData;
            objects_.pop_back();
            result = IO_ERROR;
            break;
        }
        CloseChunk();
    }
    // The rest of the stream is decompressed and checked as a whole stream
    // was before anything read it.
    if (result == IO_OK && !stream_.Finish()) result = IO_ERROR;
    if (stream_.Failed() && result == IO_END) result = IO_ERROR;
    stream_.Close();
    chunks_.Reset({});
    if (result == IO_OK) result = ResolveReferences();
    if (result == IO_OK) {
        // What every object of a class has and the file did not give it (a
        // damaged reference list) is given anew by the class, with its
        // defaults, and kept as a loss for the caller to report: it alone
        // knows whether the file is taken (the object runs with them) or
        // refused as a whole.
        for (const LoadedObjectRecord& loaded : objects_) {
            if (!loaded.object || !loaded.classDesc || !loaded.life.Alive()) continue;
            loaded.classDesc->SupplyLostParts(loaded.object, suppliedLosses_, [this](ReferenceMaker* part) {
                const auto found = createdSet_.find(part);
                return found == createdSet_.end() ? -1 : found->second;
            });
        }
    }
    if (result != IO_OK) {
        // The objects are about to be deleted: nothing may point into them.
        deferred_.clear();
        backpatches_.clear();
    }
    return result;
}

IOResult CVNLoad::ResolveReferences() {
    IOResult result = IO_OK;
    for (const DeferredRef& ref : deferred_)
        if (SetLoadedReference(ref.maker, ref.reference, GetObject(ref.objectIndex)) != IO_OK) result = IO_ERROR;
    deferred_.clear();
    for (const Backpatch& patch : backpatches_) *patch.address = GetAddr(patch.objectIndex);
    backpatches_.clear();
    return result;
}

// Puts a loaded object into a reference of another. What the reference held
// is deleted when nothing else holds it, unless it is itself a loaded object
// (a damaged file may name one twice): loaded objects live until the load is
// done, and the file functions delete the ones nothing holds then. A target
// the maker does not take into that reference (an object of another kind)
// marks the file as damaged.
IOResult CVNLoad::SetLoadedReference(ReferenceMaker* maker, int reference, ReferenceMaker* target) {
    if (!target || !target->IsRefTarget()) return IO_OK;  // that object's own failure is reported already
    auto* refTarget = static_cast<ReferenceTarget*>(target);
    // A slot for a part its class supplies anew (an object's own parameter
    // block) takes only that part of that class; it is left empty for the
    // class to give and report once the references are set.
    ClassDesc* makerClass = GetClassDirectory().FindClass(maker->SuperClassID(), maker->ClassID());
    if (makerClass && maker->CanHoldReference(reference, refTarget) &&
        !makerClass->TakesLoadedReference(maker, reference, refTarget))
        return IO_OK;
    // The class is asked before the reference is stored, so that the file's
    // data never reaches its own check of the slot.
    if (maker->CanHoldReference(reference, refTarget)) {
        ReferenceTarget* old = maker->GetReference(reference);
        const BOOL deleteOld = old && createdSet_.count(old) ? FALSE : TRUE;
        if (maker->ReplaceReference(reference, refTarget, deleteOld) != REF_SUCCEED) return IO_ERROR;
        if (maker->GetReference(reference) == refTarget) return IO_OK;
        maker->ReplaceReference(reference, nullptr, FALSE);
    }
    std::string text = WithArticle(ClassNameOf(maker)) + " cannot hold " + WithArticle(ClassNameOf(refTarget)) +
                       " as reference " + std::to_string(reference);
    text[0] = 'A';
    ReportWithDialog(SYSLOG_ERROR, FileTexts::FileOpenError(), text.c_str());
    return IO_ERROR;
}

IOResult CVNLoad::LoadPresetDesc(CVNPresetDesc* desc) {
    if (!desc) return IO_ERROR;
    if (OpenAndDecompress(FileTexts::kPresetDescStreamName) != OpenResult::Ok) {
        ReportNotValid();
        return IO_ERROR;
    }
    CVNPresetDesc read = *desc;
    IOResult result = OpenChunk();
    if (result != IO_OK || CurChunkID() != kPresetDescChunk) {
        // No header chunk: an empty header stream, or one of another kind,
        // is not a valid preset (reported as a missing stream is); a damaged
        // one fails as damaged chunks do. The header stays as it was.
        if (result == IO_OK) CloseChunk();
        stream_.Close();
        chunks_.Reset({});
        if (result != IO_ERROR) ReportNotValid();
        return IO_ERROR;
    }
    for (;;) {
        IOResult open = OpenChunk();
        if (open == IO_END) break;
        if (open != IO_OK) {
            result = IO_ERROR;
            break;
        }
        switch (CurChunkID()) {
            case kPresetFlagsChunk: {
                std::uint8_t show = 0, second = 0, preset[8], kind[8];
                if ((result = ReadExactly(&show, 1)) == IO_OK && (result = ReadExactly(&second, 1)) == IO_OK &&
                    (result = ReadExactly(preset, 8)) == IO_OK && (result = ReadExactly(kind, 8)) == IO_OK) {
                    read.m_showInDepot = show != 0;
                    read.m_secondFlag = second != 0;
                    read.m_presetClassID = Class_ID(LoadLE32(preset), LoadLE32(preset + 4));
                    read.m_operatorClassID = Class_ID(LoadLE32(kind), LoadLE32(kind + 4));
                }
                break;
            }
            case kPresetDepotNameChunk:
            case kPresetDescriptionChunk: {
                wchar_t* text = nullptr;
                if ((result = ReadWStringChunk(&text)) == IO_OK)
                    (CurChunkID() == kPresetDepotNameChunk ? read.m_depotName : read.m_description) = CStr(text);
                break;
            }
            case kPresetIconChunk: {
                std::vector<std::uint8_t> icon(kPresetIconChunkSize);
                if ((result = ReadExactly(icon.data(), kPresetIconChunkSize)) == IO_OK)
                    for (int i = 0; i < kPresetIconStoredPixels; ++i)
                        read.m_icon[static_cast<std::size_t>(i)] =
                            LoadLE32(icon.data() + kPresetIconSkippedBytes + 4 * i);
                break;
            }
            default:
                break;
        }
        CloseChunk();
        if (result != IO_OK) break;
    }
    stream_.Close();
    chunks_.Reset({});
    if (result == IO_OK) *desc = read;
    return result;
}

}  // namespace Corvane
