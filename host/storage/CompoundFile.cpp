// Compound files on libgsf. A written stream lives in memory while it is open
// and enters the file (one libgsf child) when its last reference is released.
// A stream opened for reading, once its size was checked against the size of
// the file, reads through libgsf straight into the caller's buffer: a stream of
// a hundred megabytes is not copied out of the file first.
#include "host/storage/CompoundFile.h"

#include "host/base/Strings.h"
#include "host/storage/TemporaryFile.h"

#include <gsf/gsf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

// A stream held in memory. Writable streams hand their bytes to their storage
// when the last reference goes.
class MemoryStream final : public IStream {
public:
    MemoryStream(GsfStorage* owner, std::string name, bool writable, ByteBuffer data)
        : owner_(owner), name_(std::move(name)), writable_(writable), data_(std::move(data)) {}

    HRESULT Read(void* buffer, ULONG count, ULONG* countRead) override {
        if (countRead) *countRead = 0;
        if (count == 0) return S_OK;
        if (!buffer) return STG_E_INVALIDPOINTER;
        std::uint64_t available = position_ < data_.size() ? data_.size() - position_ : 0;
        auto n = static_cast<ULONG>(std::min<std::uint64_t>(available, count));
        if (n) std::memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        if (countRead) *countRead = n;
        return S_OK;
    }

    HRESULT Write(const void* buffer, ULONG count, ULONG* countWritten) override {
        if (countWritten) *countWritten = 0;
        if (!writable_) return STG_E_ACCESSDENIED;
        if (count == 0) return S_OK;
        if (!buffer) return STG_E_INVALIDPOINTER;
        std::uint64_t end = position_ + count;
        if (end > kMaxStreamSize) return STG_E_MEDIUMFULL;
        if (end > data_.size()) {
            std::uint64_t old = data_.size();
            if (!data_.Resize(end)) return STG_E_INSUFFICIENTMEMORY;
            // A seek beyond the end leaves a gap that reads as zeros.
            if (position_ > old) std::memset(data_.data() + old, 0, position_ - old);
        }
        std::memcpy(data_.data() + position_, buffer, count);
        position_ = end;
        if (countWritten) *countWritten = count;
        return S_OK;
    }

    HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) override {
        return SeekWithin(position_, data_.size(), move, origin, newPosition);
    }

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;

private:
    GsfStorage* owner_;
    std::string name_;
    bool writable_;
    ByteBuffer data_;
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

class GsfStorage final : public IStorage {
public:
    // Writing: `sink` is the file being written, `ole` the compound file on it.
    GsfStorage(GsfOutput* sink, GsfOutfile* ole) : sink_(sink), outfile_(ole) {}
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
        *stream = new MemoryStream(this, utf8, true, ByteBuffer());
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

    HRESULT Commit(DWORD) override {
        if (!outfile_) return infile_ || !failed_ ? S_OK : STG_E_WRITEFAULT;
        bool ok = !failed_;
        if (!ok) gsf_output_set_error(sink_, 0, "a stream could not be written");
        if (!gsf_output_close(GSF_OUTPUT(outfile_))) ok = false;
        if (!gsf_output_is_closed(sink_) && !gsf_output_close(sink_)) ok = false;
        g_object_unref(outfile_);
        g_object_unref(sink_);
        outfile_ = nullptr;
        sink_ = nullptr;
        failed_ = !ok;
        return ok ? S_OK : STG_E_WRITEFAULT;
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

    // A written stream is complete: it becomes one child of the file.
    void AddStream(const std::string& name, const ByteBuffer& data) {
        if (!outfile_) {
            failed_ = true;
            return;
        }
        GsfOutput* child = gsf_outfile_new_child(outfile_, name.c_str(), FALSE);
        if (!child) {
            failed_ = true;
            return;
        }
        if (!data.empty() && !gsf_output_write(child, static_cast<std::size_t>(data.size()), data.data()))
            failed_ = true;
        if (!gsf_output_close(child)) failed_ = true;
        g_object_unref(child);
    }

private:
    GsfOutput* sink_ = nullptr;
    GsfOutfile* outfile_ = nullptr;
    GsfInfile* infile_ = nullptr;
    std::uint64_t fileSize_ = 0;
    std::set<std::string> names_;
    bool failed_ = false;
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

ULONG MemoryStream::Release() {
    ULONG left = --references_;
    if (left == 0) {
        if (writable_) owner_->AddStream(name_, data_);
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
    std::string file = WideToUtf8(path);
    struct stat info {};
    if (!(mode & STGM_CREATE) && stat(file.c_str(), &info) == 0) return STG_E_FILEALREADYEXISTS;
    EnsureGsf();
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(file.c_str(), &error);
    if (!sink) {
        if (error) g_error_free(error);
        return STG_E_ACCESSDENIED;
    }
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    if (!ole) {
        gsf_output_set_error(sink, 0, "no compound file");
        gsf_output_close(sink);
        g_object_unref(sink);
        return E_FAIL;
    }
    *storage = new GsfStorage(sink, ole);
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
