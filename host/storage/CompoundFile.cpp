// Compound files on libgsf. A file is written beside its target and takes its
// name when it is complete, so a failed write leaves the target as it was. A
// written stream lives in memory while it is small; a large one goes straight
// to the file as it is written (see WriteStream). A stream opened for reading,
// once its size was checked against the size of the file, reads through
// libgsf straight into the caller's buffer: a stream of a hundred megabytes is
// not copied out of the file first.
#include "host/storage/CompoundFile.h"

#include "host/base/Strings.h"
#include "host/storage/TemporaryFile.h"

#include <gsf/gsf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

std::string WideToUtf8(const wchar_t* text) { return text ? Utf8FromWide(text) : std::string(); }

// Length of a name in UTF-16 code units, the unit in which the file limits it.
std::size_t Utf16Length(const wchar_t* text) {
    std::size_t n = 0;
    for (; *text; ++text) n += static_cast<std::uint32_t>(*text) > 0xFFFF ? 2 : 1;
    return n;
}

bool IsValidStreamName(const wchar_t* name) {
    return name && *name && Utf16Length(name) <= static_cast<std::size_t>(kMaxStreamNameLength);
}

// libgsf reports what it finds wrong in a damaged file as warnings and
// failed checks on stderr, then fails the call; the caller reports the
// failure through the host's own path, so these messages are dropped (they
// would also cost more than the open: each converts its text anew).
void DropGsfMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void EnsureGsf() {
    static bool initialised = [] {
        gsf_init();
        const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                                                        G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
        for (const char* domain : {"libgsf", "libgsf:msole"}) g_log_set_handler(domain, levels, DropGsfMessage, nullptr);
        return true;
    }();
    (void)initialised;
}

class GsfStorage;

// A stream's seek: from the start, the position or the end (`size`), to any
// position up to kMaxStreamSize.
HRESULT SeekWithin(std::uint64_t& position, std::uint64_t size, std::int64_t move, DWORD origin,
                   std::uint64_t* newPosition) {
    std::int64_t base = 0;
    switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<std::int64_t>(position);
            break;
        case STREAM_SEEK_END:
            base = static_cast<std::int64_t>(size);
            break;
        default:
            return STG_E_INVALIDFUNCTION;
    }
    if ((move > 0 && base > INT64_MAX - move)) return STG_E_SEEKERROR;
    std::int64_t target = base + move;
    if (target < 0 || static_cast<std::uint64_t>(target) > kMaxStreamSize) return STG_E_SEEKERROR;
    position = static_cast<std::uint64_t>(target);
    if (newPosition) *newPosition = position;
    return S_OK;
}

// Bytes of one stream. Unlike a vector it does not clear what it is about to
// overwrite, and it grows in large pages without copying, which matters for
// streams of a hundred megabytes.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(ByteBuffer&& other) noexcept = default;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept = default;

    std::uint8_t* data() { return memory_ ? memory_->Data() : nullptr; }
    const std::uint8_t* data() const { return memory_ ? memory_->Data() : nullptr; }
    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Grows to n bytes; the new bytes are undefined. False when out of memory.
    bool Resize(std::uint64_t n) {
        if (n > (memory_ ? memory_->Capacity() : 0)) {
            if (!memory_) memory_ = std::make_unique<ScratchMemory>();
            if (!memory_->Reserve(n)) return false;
        }
        size_ = n;
        return true;
    }

private:
    std::unique_ptr<ScratchMemory> memory_;
    std::uint64_t size_ = 0;
};

// A stream being written. It starts in memory. Once it holds kDirectBytes and
// no other stream of its file is being written, it becomes its child in the
// file there and then, and every later byte goes through libgsf straight to
// the file: libgsf lays a stream of that size out in whole blocks on the file
// as it comes, so a stream of a hundred megabytes (a scene with a large cache)
// is never held whole a second time. Bytes written again (a length filled in
// once known) are written again in the file, and bytes read back are read
// from it. A stream that stays small, or that is written while another one
// is, enters the file when its last reference is released. The file is the
// same either way (its child is made while no other child is being written,
// and gets the same bytes), but for a stream released while another goes
// straight to the file: it waits for that one and enters after it.
class WriteStream final : public IStream {
public:
    // Bytes a stream holds before it goes straight to the file; well above
    // libgsf's small-stream limit (4096), so the child it makes is at once
    // one of whole blocks in the file.
    static constexpr std::uint64_t kDirectBytes = std::uint64_t{1} << 16;

    WriteStream(GsfStorage* owner, std::string name) : owner_(owner), name_(std::move(name)) {}

    HRESULT Read(void* buffer, ULONG count, ULONG* countRead) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* countWritten) override;
    HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) override {
        return SeekWithin(position_, size_, move, origin, newPosition);
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;

    // The storage closes the child of a stream still open when it commits:
    // the stream's later writes fail.
    void Detach() {
        child_ = nullptr;
        detached_ = true;
    }
    GsfOutput* Child() const { return child_; }
    std::uint64_t Size() const { return size_; }

private:
    HRESULT WriteMemory(const void* buffer, ULONG count);
    HRESULT WriteChild(const void* buffer, ULONG count);

    GsfStorage* owner_;
    std::string name_;
    ByteBuffer data_;               // while in memory
    GsfOutput* child_ = nullptr;    // once straight to the file
    std::uint64_t fileStart_ = 0;   // where its bytes begin in the file
    bool detached_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    ULONG references_ = 1;
};

// A stream read from the file through libgsf. Positions beyond the end read
// nothing, as in a stream held in memory.
class GsfReadStream final : public IStream {
public:
    GsfReadStream(GsfStorage* owner, GsfInput* child, std::uint64_t size) : owner_(owner), child_(child), size_(size) {}

    HRESULT Read(void* buffer, ULONG count, ULONG* countRead) override {
        if (countRead) *countRead = 0;
        if (count == 0) return S_OK;
        if (!buffer) return STG_E_INVALIDPOINTER;
        const std::uint64_t available = position_ < size_ ? size_ - position_ : 0;
        const auto n = static_cast<ULONG>(std::min<std::uint64_t>(available, count));
        if (n == 0) return S_OK;
        if (gsf_input_tell(child_) != static_cast<gsf_off_t>(position_) &&
            gsf_input_seek(child_, static_cast<gsf_off_t>(position_), G_SEEK_SET))
            return STG_E_READFAULT;
        if (!gsf_input_read(child_, n, static_cast<guint8*>(buffer))) return STG_E_READFAULT;
        position_ += n;
        if (countRead) *countRead = n;
        return S_OK;
    }

    HRESULT Write(const void*, ULONG, ULONG* countWritten) override {
        if (countWritten) *countWritten = 0;
        return STG_E_ACCESSDENIED;
    }

    HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) override {
        return SeekWithin(position_, size_, move, origin, newPosition);
    }

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;

private:
    GsfStorage* owner_;
    GsfInput* child_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    ULONG references_ = 1;
};

// What a file being written needs beyond libgsf: the scratch file beside the
// target that it is written to, and the name and permissions it takes when it
// is complete.
struct WrittenFile {
    std::FILE* file = nullptr;  // the scratch file, libgsf's sink
    std::string scratch;        // its name
    std::string target;         // the name it takes on success
    mode_t mode = 0644;         // the permissions it takes
};

// Error codes of a failed write, by the system's error.
HRESULT WriteError(int error) {
    return error == ENOSPC || error == EFBIG || error == EDQUOT ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
}

class GsfStorage final : public IStorage {
public:
    // Writing: `sink` is the file being written, `ole` the compound file on it.
    GsfStorage(GsfOutput* sink, GsfOutfile* ole, WrittenFile written)
        : sink_(sink), outfile_(ole), written_(std::move(written)) {}
    // Reading.
    GsfStorage(GsfInfile* ole, std::uint64_t fileSize) : infile_(ole), fileSize_(fileSize) {}

    HRESULT CreateStream(const wchar_t* name, DWORD mode, DWORD, DWORD, IStream** stream) override {
        if (!stream) return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        if (!outfile_) return STG_E_ACCESSDENIED;
        if ((mode & 3) == STGM_READ) return STG_E_INVALIDFLAG;
        if (!IsValidStreamName(name)) return STG_E_INVALIDNAME;
        std::string utf8 = WideToUtf8(name);
        if (!names_.insert(utf8).second) return STG_E_FILEALREADYEXISTS;
        *stream = new WriteStream(this, utf8);
        ++writing_;
        AddRef();
        return S_OK;
    }

    HRESULT OpenStream(const wchar_t* name, void*, DWORD mode, DWORD, IStream** stream) override {
        if (!stream) return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        if (!infile_) return STG_E_ACCESSDENIED;
        if ((mode & 3) != STGM_READ) return STG_E_INVALIDFLAG;
        if (!IsValidStreamName(name)) return STG_E_INVALIDNAME;
        GsfInput* child = gsf_infile_child_by_name(infile_, WideToUtf8(name).c_str());
        if (!child) return STG_E_FILENOTFOUND;
        gsf_off_t size = gsf_input_size(child);
        // A stream cannot hold more than its file; a size beyond it is damage.
        bool isFolder = GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
        if (isFolder || size < 0 || static_cast<std::uint64_t>(size) > fileSize_ ||
            static_cast<std::uint64_t>(size) > kMaxStreamSize) {
            g_object_unref(child);
            return STG_E_READFAULT;
        }
        *stream = new GsfReadStream(this, child, static_cast<std::uint64_t>(size));
        AddRef();
        return S_OK;
    }

    // The file is complete: libgsf writes its directory, and the scratch file
    // takes the target's name. A file that failed anywhere is removed and the
    // target keeps what it held; errno then tells the system's cause, when
    // there is one.
    HRESULT Commit(DWORD) override {
        if (!outfile_) {
            if (!infile_ && failed_ && error_) errno = error_;
            return infile_ || !failed_ ? S_OK : WriteError(error_);
        }
        if (direct_) {
            GsfOutput* child = direct_->Child();
            direct_->Detach();
            CloseDirect(child, direct_->Size());
        }
        FlushHeld();
        bool ok = !failed_;
        if (!ok) gsf_output_set_error(sink_, 0, "a stream could not be written");
        if (!gsf_output_close(GSF_OUTPUT(outfile_))) ok = false;
        if (!gsf_output_is_closed(sink_) && !gsf_output_close(sink_)) ok = false;
        NoteSinkError();
        g_object_unref(outfile_);
        g_object_unref(sink_);
        outfile_ = nullptr;
        sink_ = nullptr;
        ok = ok && !failed_;
        auto fail = [&](int error) {
            if (!error_) error_ = error;
            ok = false;
        };
        if (ok && std::fflush(written_.file) != 0) fail(errno);
        if (ok) (void)fchmod(fileno(written_.file), written_.mode);
        if (std::fclose(written_.file) != 0 && ok) fail(errno);
        written_.file = nullptr;
        if (ok && std::rename(written_.scratch.c_str(), written_.target.c_str()) != 0) fail(errno);
        if (!ok) std::remove(written_.scratch.c_str());
        failed_ = !ok;
        if (!ok && error_) errno = error_;
        return ok ? S_OK : WriteError(error_);
    }

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0) {
            Commit(0);
            if (infile_) g_object_unref(infile_);
            delete this;
        }
        return left;
    }

    // A stream in memory may go straight to the file when it is the only
    // stream being written and the file is still open.
    bool MayGoDirect() const { return outfile_ && !direct_ && writing_ == 1 && held_.empty() && !failed_; }

    // Makes the child of `stream`, which holds `data`, and writes the bytes to
    // it. Answers the child, or null when it could not be made; `fileStart`
    // is where the stream's bytes begin in the file.
    GsfOutput* GoDirect(WriteStream* stream, const std::string& name, const ByteBuffer& data,
                        std::uint64_t& fileStart) {
        GsfOutput* child = gsf_outfile_new_child(outfile_, name.c_str(), FALSE);
        if (!child) {
            failed_ = true;
            return nullptr;
        }
        // libgsf places a child that grows past its small-stream limit at the
        // file's end, in whole blocks: the stream's bytes lie there in order.
        const gsf_off_t start = gsf_output_tell(sink_);
        const bool written = gsf_output_write(child, static_cast<std::size_t>(data.size()), data.data());
        if (!written || !SinkOk() ||
            gsf_output_tell(sink_) != start + static_cast<gsf_off_t>(data.size())) {
            failed_ = true;
            gsf_output_close(child);
            g_object_unref(child);
            return nullptr;
        }
        direct_ = stream;
        fileStart = static_cast<std::uint64_t>(start);
        return child;
    }

    // A stream written straight to the file is complete.
    void CloseDirect(GsfOutput* child, std::uint64_t size) {
        // libgsf pads the last block from where the file stands: at the
        // stream's end, whatever the writer last wrote.
        if (!gsf_output_seek(child, static_cast<gsf_off_t>(size), G_SEEK_SET)) failed_ = true;
        if (!gsf_output_close(child)) failed_ = true;
        g_object_unref(child);
        if (!SinkOk()) failed_ = true;
        direct_ = nullptr;
        FlushHeld();
    }

    // The file's sink reports no error; one it reports is noted.
    bool SinkOk() {
        NoteSinkError();
        return !gsf_output_error(sink_);
    }
    HRESULT SinkResult() { return SinkOk() ? S_OK : WriteError(error_); }

    // Reads bytes a direct stream wrote back from the file.
    bool ReadBack(std::uint64_t offset, void* buffer, std::size_t n) {
        if (!written_.file || std::fflush(written_.file) != 0) return false;
        auto* out = static_cast<std::uint8_t*>(buffer);
        while (n > 0) {
            const ssize_t got = pread(fileno(written_.file), out, n, static_cast<off_t>(offset));
            if (got <= 0) return false;
            out += got;
            offset += static_cast<std::uint64_t>(got);
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }

    // A stream in memory is complete: it becomes one child of the file, now,
    // or once the stream written straight to the file is complete.
    void AddStream(const std::string& name, ByteBuffer data) {
        if (!outfile_) {
            failed_ = true;
            return;
        }
        held_.emplace_back(name, std::move(data));
        if (!direct_) FlushHeld();
    }

    void StreamClosed() { --writing_; }
    void Fail() { failed_ = true; }

private:
    void FlushHeld() {
        for (auto& [name, data] : held_) {
            GsfOutput* child = gsf_outfile_new_child(outfile_, name.c_str(), FALSE);
            if (!child) {
                failed_ = true;
                continue;
            }
            if (!data.empty() && !gsf_output_write(child, static_cast<std::size_t>(data.size()), data.data()))
                failed_ = true;
            if (!gsf_output_close(child)) failed_ = true;
            g_object_unref(child);
        }
        held_.clear();
        if (!SinkOk()) failed_ = true;
    }

    void NoteSinkError() {
        if (!sink_) return;
        if (const GError* error = gsf_output_error(sink_); error && !error_ && error->code > 0) error_ = error->code;
    }

    GsfOutput* sink_ = nullptr;
    GsfOutfile* outfile_ = nullptr;
    WrittenFile written_;
    GsfInfile* infile_ = nullptr;
    std::uint64_t fileSize_ = 0;
    std::set<std::string> names_;
    int writing_ = 0;                 // streams created and not yet released
    WriteStream* direct_ = nullptr;   // the stream going straight to the file
    std::vector<std::pair<std::string, ByteBuffer>> held_;  // complete, waiting for it
    bool failed_ = false;
    int error_ = 0;                   // the system's error of a failed write
    ULONG references_ = 1;
};

ULONG GsfReadStream::Release() {
    ULONG left = --references_;
    if (left == 0) {
        g_object_unref(child_);
        owner_->Release();
        delete this;
    }
    return left;
}

HRESULT WriteStream::Read(void* buffer, ULONG count, ULONG* countRead) {
    if (countRead) *countRead = 0;
    if (count == 0) return S_OK;
    if (!buffer) return STG_E_INVALIDPOINTER;
    if (detached_) return STG_E_READFAULT;
    const std::uint64_t available = position_ < size_ ? size_ - position_ : 0;
    const auto n = static_cast<ULONG>(std::min<std::uint64_t>(available, count));
    if (n == 0) return S_OK;
    if (child_) {
        if (!owner_->ReadBack(fileStart_ + position_, buffer, n)) return STG_E_READFAULT;
    } else {
        std::memcpy(buffer, data_.data() + position_, n);
    }
    position_ += n;
    if (countRead) *countRead = n;
    return S_OK;
}

HRESULT WriteStream::Write(const void* buffer, ULONG count, ULONG* countWritten) {
    if (countWritten) *countWritten = 0;
    if (count == 0) return S_OK;
    if (!buffer) return STG_E_INVALIDPOINTER;
    if (position_ + count > kMaxStreamSize) return STG_E_MEDIUMFULL;
    if (detached_) return STG_E_WRITEFAULT;
    const HRESULT hr = child_ ? WriteChild(buffer, count) : WriteMemory(buffer, count);
    if (FAILED(hr)) return hr;
    if (countWritten) *countWritten = count;
    return S_OK;
}

HRESULT WriteStream::WriteMemory(const void* buffer, ULONG count) {
    const std::uint64_t end = position_ + count;
    if (end > data_.size()) {
        const std::uint64_t old = data_.size();
        if (!data_.Resize(end)) return STG_E_INSUFFICIENTMEMORY;
        // A seek beyond the end leaves a gap that reads as zeros.
        if (position_ > old) std::memset(data_.data() + old, 0, position_ - old);
    }
    std::memcpy(data_.data() + position_, buffer, count);
    position_ = end;
    size_ = std::max(size_, end);
    if (size_ >= kDirectBytes && owner_->MayGoDirect()) {
        child_ = owner_->GoDirect(this, name_, data_, fileStart_);
        data_ = ByteBuffer();
        if (!child_) {
            detached_ = true;
            return owner_->SinkOk() ? STG_E_WRITEFAULT : owner_->SinkResult();
        }
    }
    return S_OK;
}

HRESULT WriteStream::WriteChild(const void* buffer, ULONG count) {
    // A gap left by a seek beyond the end is written as zeros.
    if (position_ > size_) {
        static const std::uint8_t zeros[4096] = {};
        if (!gsf_output_seek(child_, static_cast<gsf_off_t>(size_), G_SEEK_SET)) return STG_E_WRITEFAULT;
        while (size_ < position_) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, position_ - size_));
            if (!gsf_output_write(child_, n, zeros)) return STG_E_WRITEFAULT;
            size_ += n;
        }
        if (FAILED(owner_->SinkResult())) return owner_->SinkResult();
    }
    if (gsf_output_tell(child_) != static_cast<gsf_off_t>(position_) &&
        !gsf_output_seek(child_, static_cast<gsf_off_t>(position_), G_SEEK_SET))
        return STG_E_WRITEFAULT;
    if (!gsf_output_write(child_, count, static_cast<const guint8*>(buffer))) {
        owner_->Fail();
        return owner_->SinkOk() ? STG_E_WRITEFAULT : owner_->SinkResult();
    }
    // The file's writer may fail without libgsf's child knowing (a full disk).
    if (const HRESULT hr = owner_->SinkResult(); FAILED(hr)) {
        owner_->Fail();
        return hr;
    }
    position_ += count;
    size_ = std::max(size_, position_);
    return S_OK;
}

ULONG WriteStream::Release() {
    ULONG left = --references_;
    if (left == 0) {
        if (child_)
            owner_->CloseDirect(child_, size_);
        else if (!detached_)
            owner_->AddStream(name_, std::move(data_));
        owner_->StreamClosed();
        owner_->Release();
        delete this;
    }
    return left;
}

}  // namespace

HRESULT StgCreateDocfile(const wchar_t* path, DWORD mode, DWORD, IStorage** storage) {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (!path || !*path) return STG_E_INVALIDNAME;
    if ((mode & 3) == STGM_READ) return STG_E_INVALIDFLAG;
    WrittenFile written;
    written.target = WideToUtf8(path);
    struct stat info {};
    const bool exists = stat(written.target.c_str(), &info) == 0;
    if (!(mode & STGM_CREATE) && exists) return STG_E_FILEALREADYEXISTS;
    // A link is followed: the file it names is replaced, the link stays.
    if (exists) {
        if (char* real = realpath(written.target.c_str(), nullptr)) {
            written.target = real;
            std::free(real);
        }
    }
    if (exists && !S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return STG_E_ACCESSDENIED;
    }
    if (exists && access(written.target.c_str(), W_OK) != 0) return STG_E_ACCESSDENIED;
    // The file is written beside its target and takes its name once complete,
    // so a write that fails (a full disk) leaves the target as it was. It
    // keeps the permissions of the file it replaces; a new file gets the
    // usual ones.
    if (exists) {
        written.mode = info.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        written.mode = 0666 & ~mask;
    }
    const std::filesystem::path target(written.target);
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(pattern.data());  // its errno (a missing folder) is the caller's cause
    if (fd < 0) return STG_E_ACCESSDENIED;
    written.scratch = pattern;
    written.file = fdopen(fd, "w+b");
    if (!written.file) {
        const int error = errno;
        close(fd);
        std::remove(written.scratch.c_str());
        errno = error;
        return STG_E_ACCESSDENIED;
    }
    EnsureGsf();
    GsfOutput* sink = gsf_output_stdio_new_FILE(written.target.c_str(), written.file, TRUE);
    GsfOutfile* ole = sink ? gsf_outfile_msole_new(sink) : nullptr;
    if (!ole) {
        if (sink) {
            gsf_output_set_error(sink, 0, "no compound file");
            gsf_output_close(sink);
            g_object_unref(sink);
        }
        std::fclose(written.file);
        std::remove(written.scratch.c_str());
        return E_FAIL;
    }
    *storage = new GsfStorage(sink, ole, std::move(written));
    return S_OK;
}

HRESULT StgOpenStorage(const wchar_t* path, IStorage*, DWORD mode, void*, DWORD, IStorage** storage) {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (!path || !*path) return STG_E_INVALIDNAME;
    if ((mode & 3) != STGM_READ || (mode & STGM_CREATE)) return STG_E_INVALIDFLAG;
    std::string file = WideToUtf8(path);
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) return STG_E_FILENOTFOUND;
    if (!S_ISREG(info.st_mode)) return STG_E_ACCESSDENIED;
    EnsureGsf();
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(file.c_str(), &error);
    if (!input) {
        if (error) g_error_free(error);
        return STG_E_ACCESSDENIED;
    }
    GsfInfile* ole = gsf_infile_msole_new(input, &error);
    g_object_unref(input);
    if (!ole) {
        if (error) g_error_free(error);
        return STG_E_INVALIDHEADER;
    }
    *storage = new GsfStorage(ole, static_cast<std::uint64_t>(info.st_size));
    return S_OK;
}
