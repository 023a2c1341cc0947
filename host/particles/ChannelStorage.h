// ChannelStorage<T>: the values of one particle channel, kept in one
// contiguous array (or as one global value that every particle reads).
//
// This is pure computation with no host types in it: the channel classes wrap
// it in their interfaces, the container applies the amount operations to all
// of its channels through it, and the graph loops read and write it through
// spans. Invariants:
//   - a per-particle channel stores exactly Count() values;
//   - a global channel stores none and answers its one value for any index;
//   - writing one particle of a global channel first expands it, so every
//     other particle keeps reading the former global value;
//   - particles that appear without a value (SetCount, AppendNum, a fresh
//     channel) get ChannelDefault<T>::Value(): zero, false, the origin, the
//     identity quaternion or matrix, time 0 (also in a global channel, which
//     is expanded when its value is not the default);
//   - every value is written once when its particle appears: growing the
//     array does not fill it first, and SetCountForOverwrite leaves the new
//     values to a caller that writes every one of them next.
//   - a copy of a channel shares its values until either side writes: the
//     copy costs O(1), and every writing access (Set, WritableSpan, the
//     amount operations, Expand) first gives the writer values of its own,
//     so no write is ever seen through another copy.
// The amount rules (negative starts, counts beyond the end, tables shorter
// than the count) are shared by every channel class, including the composite
// channels that forward to these.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

#include "host/particles/ChannelMemory.h"

// The value a particle holds before anything wrote it. Specialised next to
// the types that need something other than value-initialisation.
template <class T>
struct ChannelDefault {
    static T Value() { return T{}; }
};

// A growable contiguous array whose values are shared between copies until
// one of them writes. Copying is O(1): the copy takes a reference to the same
// buffer. Every writing access (the mutable data() and operator[], the
// resizes, Assign) first detaches: when another array still reads the
// buffer, the values are copied into a buffer of this array's own, so a
// write on one side is never seen by the other. A pointer or span taken for
// writing stays valid only until the array is copied or resized.
//
// Every slot below size() holds a value that was written exactly once when
// the slot appeared: Resize writes the fill value into the new slots only,
// and ResizeForOverwrite leaves them for the caller, who is about to write
// every one of them (a copy, a computed result). Values that can be copied as
// bytes live in raw storage, so growing neither constructs nor zero-fills
// slots that the next step writes anyway; other values live in constructed
// slots. Unlike std::vector it also gives bool a real contiguous bool array,
// so every channel type offers the same span access.
template <class T>
class ValueArray {
public:
    ValueArray() = default;
    ValueArray(const ValueArray& other) = default;
    ValueArray(ValueArray&& other) noexcept { Swap(other); }
    ValueArray& operator=(const ValueArray& other) = default;
    ValueArray& operator=(ValueArray&& other) noexcept {
        ValueArray moved(std::move(other));
        Swap(moved);
        return *this;
    }

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    // Whether another array reads the same buffer.
    bool IsShared() const { return block_ && block_.use_count() > 1; }
    T* data() {
        Detach();
        return data_;
    }
    const T* data() const { return data_; }
    T& operator[](size_t i) {
        Detach();
        return data_[i];
    }
    const T& operator[](size_t i) const { return data_[i]; }

    void clear() {
        if (IsShared())
            Release();
        else
            Resize(0, ChannelDefault<T>::Value());
    }
    void Release() {
        block_.reset();
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

    // Resizes; new slots get fill.
    void Resize(size_t n, const T& fill) {
        const size_t old = size_;
        ResizeForOverwrite(n);
        if (n > old) {
            if constexpr (kRaw)
                std::uninitialized_fill(data_ + old, data_ + n, fill);
            else
                std::fill(data_ + old, data_ + n, fill);
        }
    }

    // Resizes; the values of new slots are unspecified until the caller
    // writes them, which it must do before anything reads them. Types that
    // are not plain bytes still hold a valid (default) value there.
    void ResizeForOverwrite(size_t n) {
        n = std::min(n, kMaxCount);
        if (IsShared()) {
            // Only the values that stay are copied out of the shared buffer.
            CopyToOwnBuffer(std::min(n, size_), std::max(n, std::min(size_, capacity_)));
        } else if (n > capacity_) {
            Grow(n);
        }
        // Slots beyond the size are reset so that they hold no resources.
        if constexpr (!kRaw)
            for (size_t i = n; i < size_; ++i) data_[i] = T{};
        size_ = n;
    }

    // Holds its values and no spare room: a buffer larger than a new one
    // for its values would be (room a growth left) is replaced by such a
    // one, an empty array holds none. A buffer of that size already stays,
    // shared with the arrays that read it (a cached frame keeps sharing the
    // values a step did not write). A large buffer is whole huge pages, the
    // values that fit in its last page included (under 2 MiB).
    void ShrinkToFit() {
        if (size_ == 0) {
            Release();
            return;
        }
        size_t fit = size_;
        if constexpr (kRaw)
            if (channel_memory::IsLargeBlock(size_ * sizeof(T)))
                fit = channel_memory::LargeBlockBytes(size_ * sizeof(T)) / sizeof(T);
        if (capacity_ == fit) return;
        size_t capacity = size_;
        std::shared_ptr<T> own = Allocate(capacity);
        if constexpr (kRaw)
            std::memcpy(static_cast<void*>(own.get()), data_, size_ * sizeof(T));
        else
            std::copy(data_, data_ + size_, own.get());
        block_ = std::move(own);
        data_ = block_.get();
        capacity_ = capacity;
    }

    void Reserve(size_t n) {
        if (IsShared())
            CopyToOwnBuffer(size_, std::max(n, size_));
        else if (n > capacity_)
            Grow(n);
    }

    void Assign(const T* values, size_t n) {
        if (n > capacity_ || IsShared()) {
            Release();
            Grow(n);
        }
        if constexpr (kRaw) {
            if (n > 0) std::memcpy(static_cast<void*>(data_), values, n * sizeof(T));
        } else {
            std::copy(values, values + n, data_);
            for (size_t i = n; i < size_; ++i) data_[i] = T{};
        }
        size_ = n;
    }

    // For a caller computing every value anew from the values as they are
    // (v = f(v)): `in` is what the values are, `out` where the new ones go.
    // When another array reads the buffer, `out` is a buffer of this array's
    // own that is not first filled with a copy of `in` (the caller writes
    // every slot from `in`), and `keep` holds `in` alive; otherwise both are
    // this array's buffer. Valid until the array is copied or resized.
    struct Rewrite {
        const T* in;
        T* out;
        std::shared_ptr<T> keep;
    };
    Rewrite DetachForRewrite() {
        if (!IsShared()) {
            std::atomic_thread_fence(std::memory_order_acquire);
            return {data_, data_, nullptr};
        }
        Rewrite rewrite{data_, nullptr, block_};
        size_t capacity = std::max<size_t>(size_, 1);
        std::shared_ptr<T> own = Allocate(capacity);
        if constexpr (!kRaw) std::copy(data_, data_ + size_, own.get());  // constructed slots hold values
        block_ = std::move(own);
        data_ = block_.get();
        capacity_ = capacity;
        rewrite.out = data_;
        return rewrite;
    }

    void Swap(ValueArray& other) noexcept {
        std::swap(block_, other.block_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    // Byte-copyable values need no construction: their slots are raw memory
    // until written, and moving them is a memcpy.
    static constexpr bool kRaw = std::is_trivially_copyable_v<T>;
    // Particle counts are ints; a larger request can only come from a
    // negative count converted by mistake, and is cut to the int range.
    static constexpr size_t kMaxCount = 0x7FFFFFFF;

    // A buffer for at least n values; n becomes its capacity. A large buffer
    // takes whole huge pages (ChannelMemory.h), and the values that fit in
    // its last page are capacity too.
    static std::shared_ptr<T> Allocate(size_t& n) {
        if constexpr (kRaw) {
            if (channel_memory::IsLargeBlock(n * sizeof(T))) {
                const size_t bytes = channel_memory::LargeBlockBytes(n * sizeof(T));
                n = bytes / sizeof(T);
                return std::shared_ptr<T>(static_cast<T*>(channel_memory::AllocateLargeBlock(bytes)),
                                          [bytes](T* p) { channel_memory::FreeLargeBlock(p, bytes); });
            }
            return std::shared_ptr<T>(std::allocator<T>().allocate(n),
                                      [n](T* p) { std::allocator<T>().deallocate(p, n); });
        } else {
            return std::shared_ptr<T>(new T[n](), [](T* p) { delete[] p; });
        }
    }

    // Before a write: a buffer that another array reads is left to it.
    void Detach() {
        if (!IsShared()) {
            // The other side may just have dropped its reference; its reads
            // of the buffer happen before this array's writes.
            std::atomic_thread_fence(std::memory_order_acquire);
            return;
        }
        CopyToOwnBuffer(size_, size_);
    }

    // A buffer of this array's own with capacity for at least capacity
    // values, holding the first keep values.
    void CopyToOwnBuffer(size_t keep, size_t capacity) {
        capacity = std::max<size_t>(std::max(capacity, keep), 1);
        std::shared_ptr<T> own = Allocate(capacity);
        if constexpr (kRaw) {
            if (keep > 0) std::memcpy(static_cast<void*>(own.get()), data_, keep * sizeof(T));
        } else {
            std::copy(data_, data_ + keep, own.get());
        }
        block_ = std::move(own);
        data_ = block_.get();
        size_ = keep;
        capacity_ = capacity;
    }

    // Only for a buffer no other array reads.
    void Grow(size_t n) {
        n = std::min(n, kMaxCount);
        size_t newCapacity = std::min(std::max(n, capacity_ + capacity_ / 2), kMaxCount);
        std::shared_ptr<T> bigger = Allocate(newCapacity);
        if constexpr (kRaw) {
            if (size_ > 0) std::memcpy(static_cast<void*>(bigger.get()), data_, size_ * sizeof(T));
        } else {
            for (size_t i = 0; i < size_; ++i) bigger.get()[i] = std::move(data_[i]);
        }
        block_ = std::move(bigger);
        data_ = block_.get();
        capacity_ = newCapacity;
    }

    std::shared_ptr<T> block_;
    T* data_ = nullptr;  // block_.get(), kept to spare the indirection
    size_t size_ = 0;
    size_t capacity_ = 0;
};

namespace channel_detail {
template <class T>
concept EqualityComparable = requires(const T& a, const T& b) {
    { a == b } -> std::convertible_to<bool>;
};
template <class T>
bool SameValue(const T& a, const T& b) {
    if constexpr (EqualityComparable<T>)
        return static_cast<bool>(a == b);
    else
        return false;
}
}  // namespace channel_detail

template <class T>
class ChannelStorage {
public:
    using value_type = T;

    ChannelStorage() : global_(ChannelDefault<T>::Value()) {}

    int Count() const { return count_; }
    bool IsGlobal() const { return isGlobal_; }

    // The value of particle i; a global channel answers its value for any
    // index. An index outside the channel answers the default instead of
    // reading past the array.
    const T& Get(int i) const {
        if (isGlobal_) return global_;
        if (i < 0 || i >= count_) return OutOfRange();
        return values_[static_cast<size_t>(i)];
    }
    // The channel's one value; for a per-particle channel, particle 0's value
    // (or the default when empty).
    const T& GetGlobal() const {
        if (isGlobal_ || count_ == 0) return global_;
        return values_[0];
    }

    void Set(int i, const T& value) {
        if (i < 0 || i >= count_) return;
        if (isGlobal_) Expand();
        values_[static_cast<size_t>(i)] = value;
    }
    // Every particle now reads value; the per-particle array is dropped.
    void SetGlobal(const T& value) {
        global_ = value;
        isGlobal_ = true;
        values_.clear();
        expansion_.clear();
        expansionValid_ = false;
    }

    // n particles that all read value, stored as the one global value:
    // nothing is allocated, whatever n is (a loaded global channel takes
    // its count so; see SetCount, which sizes a per-particle channel).
    void SetGlobalCount(const T& value, int n) {
        SetGlobal(value);
        SetCountOnly(n < 0 ? 0 : n);
    }

    // Count() values in a row. For a global channel the view is a cached
    // expansion of its value, rebuilt only after the channel changed.
    std::span<const T> Span() const {
        if (!isGlobal_) return {values_.data(), static_cast<size_t>(count_)};
        if (!expansionValid_ || expansion_.size() != static_cast<size_t>(count_)) {
            expansion_.Resize(0, global_);
            expansion_.Resize(static_cast<size_t>(count_), global_);
            expansionValid_ = true;
        }
        return {expansion_.data(), static_cast<size_t>(count_)};
    }
    // Count() writable values; a global channel is expanded first.
    std::span<T> WritableSpan() {
        if (isGlobal_) Expand();
        return {values_.data(), static_cast<size_t>(count_)};
    }

    // Count() values for a caller that computes every one anew from the
    // values as they are (v = f(v)): it reads `in` and writes `out`, which
    // are one array unless the values are shared with a copy (a cached
    // frame), in which case `out` is new memory of this channel's own and
    // the shared values are never copied first. A global channel is
    // expanded first. `in` stays readable while the answer lives.
    struct Rewrite {
        std::span<const T> in;
        std::span<T> out;
        std::shared_ptr<T> keep;
    };
    Rewrite RewritableSpans() {
        if (isGlobal_) Expand();
        auto spans = values_.DetachForRewrite();
        const size_t n = static_cast<size_t>(count_);
        return {{spans.in, n}, {spans.out, n}, std::move(spans.keep)};
    }

    // n particles stored one value each, for a caller about to write all of
    // them (a copy, a computed result): the values are unspecified until
    // written, and nothing may read them before. A global channel drops its
    // value.
    std::span<T> SetCountForOverwrite(int n) {
        if (n < 0) n = 0;
        if (isGlobal_) {
            isGlobal_ = false;
            global_ = ChannelDefault<T>::Value();
            expansion_.Release();
        }
        values_.ResizeForOverwrite(static_cast<size_t>(n));
        SetCountOnly(n);
        return {values_.data(), static_cast<size_t>(count_)};
    }

    // Turns a global channel into a per-particle one holding the same values.
    void Expand() {
        if (!isGlobal_) return;
        values_.Resize(0, global_);
        values_.Resize(static_cast<size_t>(count_), global_);
        isGlobal_ = false;
        expansion_.Release();
        expansionValid_ = false;
        global_ = ChannelDefault<T>::Value();
    }

    // ---- amount operations ----

    void ZeroCount() { Resize(0); }

    bool SetCount(int n) {
        if (n < 0) n = 0;
        Resize(n);
        return true;
    }

    // Removes num particles from first on. A negative first shortens the
    // range; a range past the end is cut at the end. Answers the new count.
    int DeleteRange(int first, int num) {
        if (first < 0) {
            num += first;
            first = 0;
        }
        if (num < 1 || first >= count_) return count_;
        int last = (num >= count_ - first) ? count_ : first + num;
        if (!isGlobal_) {
            T* v = values_.data();
            std::move(v + last, v + count_, v + first);
            values_.Resize(static_cast<size_t>(count_ - (last - first)), global_);
        }
        SetCountOnly(count_ - (last - first));
        return count_;
    }

    // Removes the particles whose bit is set among the first
    // min(bits.GetSize(), Count()) bits. Answers the new count.
    template <class Bits>
    int DeleteMarked(const Bits& bits) {
        int limit = std::min(static_cast<int>(bits.GetSize()), count_);
        if (isGlobal_) {
            int removed = 0;
            for (int i = 0; i < limit; ++i)
                if (bits[i]) ++removed;
            SetCountOnly(count_ - removed);
            return count_;
        }
        T* v = values_.data();
        int kept = 0;
        for (int i = 0; i < count_; ++i) {
            if (i < limit && bits[i]) continue;
            if (kept != i) v[kept] = std::move(v[i]);
            ++kept;
        }
        values_.Resize(static_cast<size_t>(kept), global_);
        SetCountOnly(kept);
        return count_;
    }

    // The marked particles (among the first min(size, count)) move into the
    // answer, the others stay. Each value is copied or moved exactly once.
    template <class Bits>
    ChannelStorage SplitMarked(const Bits& bits) {
        ChannelStorage taken;
        int limit = std::min(static_cast<int>(bits.GetSize()), count_);
        if (isGlobal_) {
            int marked = 0;
            for (int i = 0; i < limit; ++i)
                if (bits[i]) ++marked;
            taken.SetGlobal(global_);
            taken.SetCountOnly(marked);
            SetCountOnly(count_ - marked);
            return taken;
        }
        int marked = 0;
        for (int i = 0; i < limit; ++i)
            if (bits[i]) ++marked;
        taken.values_.ResizeForOverwrite(static_cast<size_t>(marked));
        T* v = values_.data();
        T* out = taken.values_.data();
        int kept = 0, moved = 0;
        for (int i = 0; i < count_; ++i) {
            if (i < limit && bits[i]) {
                out[moved++] = std::move(v[i]);
                continue;
            }
            if (kept != i) v[kept] = std::move(v[i]);
            ++kept;
        }
        taken.isGlobal_ = false;
        taken.count_ = marked;
        values_.Resize(static_cast<size_t>(kept), global_);
        SetCountOnly(kept);
        return taken;
    }

    // Particle i is repeated table[i] times (0 or less removes it); particles
    // at or beyond the table's end are removed.
    bool Spawn(const int* table, int tableCount) {
        int limit = std::min(tableCount, count_);
        int total = 0;
        for (int i = 0; i < limit; ++i)
            if (table[i] > 0) total += table[i];
        if (!isGlobal_) {
            ValueArray<T> spawned;
            spawned.ResizeForOverwrite(static_cast<size_t>(total));
            T* out = spawned.data();
            const T* v = std::as_const(values_).data();
            for (int i = 0; i < limit; ++i)
                for (int k = 0; k < table[i]; ++k) *out++ = v[i];
            values_.Swap(spawned);
        }
        SetCountOnly(total);
        return true;
    }

    bool AppendNum(int num) {
        if (num < 1) return true;
        Resize(count_ + num);
        return true;
    }

    // Appends the particles of another channel of the same value type. Two
    // global channels with one value stay global; otherwise both sides are
    // stored per particle.
    bool Append(const ChannelStorage& other) {
        if (other.count_ < 1) return true;
        if (isGlobal_ && other.isGlobal_ && (count_ == 0 || channel_detail::SameValue(global_, other.global_))) {
            global_ = other.global_;
            SetCountOnly(count_ + other.count_);
            return true;
        }
        if (isGlobal_ && count_ == 0) {
            // An empty global channel takes the other's form.
            isGlobal_ = false;
            global_ = ChannelDefault<T>::Value();
        }
        Expand();
        size_t old = static_cast<size_t>(count_);
        values_.ResizeForOverwrite(old + static_cast<size_t>(other.count_));
        if (other.isGlobal_)
            std::fill(values_.data() + old, values_.data() + old + other.count_, other.global_);
        else
            std::copy(other.values_.data(), other.values_.data() + other.count_, values_.data() + old);
        SetCountOnly(count_ + other.count_);
        return true;
    }

    // Keeps the values and nothing more: the per-particle array sized to the
    // count, no expansion of a global value. What is held then measures as
    // ContentBytes (a cache keeps frames so), but for the last huge page of
    // a large buffer.
    void ShrinkToContent() {
        if (isGlobal_) values_.Release();
        else values_.ShrinkToFit();
        expansion_.Release();
        expansionValid_ = false;
    }

    // Bytes held by the values.
    size_t MemoryUsed() const {
        return sizeof(*this) + values_.capacity() * sizeof(T) + expansion_.capacity() * sizeof(T);
    }
    // Bytes of the values themselves: one per particle unless global; not
    // the capacity, which depends on how the values grew or were shared.
    size_t ContentBytes() const { return sizeof(*this) + (isGlobal_ ? 0 : static_cast<size_t>(count_)) * sizeof(T); }

private:
    // New particles get the default. A global channel whose value is not the
    // default is expanded first, so that only the particles it had keep it.
    void Resize(int n) {
        if (isGlobal_ && n > count_ && !channel_detail::SameValue(global_, ChannelDefault<T>::Value())) Expand();
        if (!isGlobal_) values_.Resize(static_cast<size_t>(n), ChannelDefault<T>::Value());
        SetCountOnly(n);
    }
    void SetCountOnly(int n) {
        count_ = n;
        expansionValid_ = false;
    }
    static const T& OutOfRange() {
        static const T value = ChannelDefault<T>::Value();
        return value;
    }

    int count_ = 0;
    bool isGlobal_ = false;
    T global_;
    ValueArray<T> values_;
    mutable ValueArray<T> expansion_;
    mutable bool expansionValid_ = false;
};
