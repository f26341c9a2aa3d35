// Serialize/Unserialize overloads of the primitive and container types.
// Included by serialize/serialize.h only (which holds the layout table); do not include
// directly.
//
// Readers of lengths and counts grow their storage in steps of at most
// MAX_VECTOR_ALLOCATE bytes, each step filled from the stream before the
// next, so a declared size never allocates far ahead of the data present.
#ifndef LUMORA_SERIALIZE_ENCODINGS_H
#define LUMORA_SERIALIZE_ENCODINGS_H

template <typename T>
concept SerialInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// Element types whose vectors are byte vectors (read and written in bulk).
template <typename T>
concept SerialByte = std::is_same_v<T, unsigned char> || std::is_same_v<T, char> ||
                     std::is_same_v<T, signed char>;

template <typename T, typename Stream>
concept SerialMember = requires(const T& c, T& m, Stream& s, int n) {
    c.Serialize(s, n, n);
};

//
// Declarations first, so that every overload sees every other one.
//

template <typename Stream, SerialInteger T>
void Serialize(Stream& os, T a, int, int);
template <typename Stream, SerialInteger T>
void Unserialize(Stream& is, T& a, int, int);
template <typename Stream>
void Serialize(Stream& os, bool a, int, int);
template <typename Stream>
void Unserialize(Stream& is, bool& a, int, int);

template <typename Stream, typename C, typename Tr, typename A>
void Serialize(Stream& os, const std::basic_string<C, Tr, A>& str, int, int);
template <typename Stream, typename C, typename Tr, typename A>
void Unserialize(Stream& is, std::basic_string<C, Tr, A>& str, int, int);

template <typename Stream, typename T, typename A>
void Serialize(Stream& os, const std::vector<T, A>& v, int nType, int nVersion);
template <typename Stream, typename T, typename A>
void Unserialize(Stream& is, std::vector<T, A>& v, int nType, int nVersion);

template <typename Stream, typename K, typename T>
void Serialize(Stream& os, const std::pair<K, T>& item, int nType, int nVersion);
template <typename Stream, typename K, typename T>
void Unserialize(Stream& is, std::pair<K, T>& item, int nType, int nVersion);

template <typename Stream, typename K, typename T, typename Pred, typename A>
void Serialize(Stream& os, const std::map<K, T, Pred, A>& m, int nType, int nVersion);
template <typename Stream, typename K, typename T, typename Pred, typename A>
void Unserialize(Stream& is, std::map<K, T, Pred, A>& m, int nType, int nVersion);

template <typename Stream, typename K, typename Pred, typename A>
void Serialize(Stream& os, const std::set<K, Pred, A>& m, int nType, int nVersion);
template <typename Stream, typename K, typename Pred, typename A>
void Unserialize(Stream& is, std::set<K, Pred, A>& m, int nType, int nVersion);

// Class types with member Serialize/Unserialize (records, uint256, CBigNum).
template <typename Stream, typename T>
    requires SerialMember<T, Stream>
void Serialize(Stream& os, const T& a, int nType, int nVersion)
{
    a.Serialize(os, nType, nVersion);
}
template <typename Stream, typename T>
    requires SerialMember<T, Stream>
void Unserialize(Stream& is, T& a, int nType, int nVersion)
{
    a.Unserialize(is, nType, nVersion);
}

//
// Integers
//

template <typename Stream, SerialInteger T>
void Serialize(Stream& os, T a, int, int)
{
    ser_writedata(os, a);
}
template <typename Stream, SerialInteger T>
void Unserialize(Stream& is, T& a, int, int)
{
    a = ser_readdata<T>(is);
}
template <typename Stream>
void Serialize(Stream& os, bool a, int, int)
{
    ser_writedata(os, static_cast<uint8_t>(a ? 1 : 0));
}
template <typename Stream>
void Unserialize(Stream& is, bool& a, int, int)
{
    a = ser_readdata<uint8_t>(is) != 0;
}

//
// Bounded reading of a declared number of bytes into a contiguous container
// (std::vector of bytes, std::string): grows by at most MAX_VECTOR_ALLOCATE
// bytes at a time, reserving exactly, so capacity never runs more than that
// ahead of the bytes read.
//
template <typename Stream, typename Container>
void ser_read_bytes_bounded(Stream& is, Container& c, uint32_t nSize)
{
    static_assert(sizeof(typename Container::value_type) == 1);
    size_t nRead = 0;
    while (nRead < nSize) {
        const size_t nBlock = std::min<size_t>(nSize - nRead, MAX_VECTOR_ALLOCATE);
        if (c.capacity() < nRead + nBlock)
            c.reserve(nRead + nBlock);
        c.resize(nRead + nBlock);
        is.read(reinterpret_cast<char*>(&c[nRead]), nBlock);
        nRead += nBlock;
    }
}

//
// Strings
//

template <typename Stream, typename C, typename Tr, typename A>
void Serialize(Stream& os, const std::basic_string<C, Tr, A>& str, int, int)
{
    static_assert(sizeof(C) == 1, "only byte strings are serialized");
    WriteCompactSize(os, str.size());
    if (!str.empty())
        os.write(reinterpret_cast<const char*>(str.data()), str.size());
}

template <typename Stream, typename C, typename Tr, typename A>
void Unserialize(Stream& is, std::basic_string<C, Tr, A>& str, int, int)
{
    const uint32_t nSize = ReadCompactCount(is);
    str.clear();
    if (nSize <= MAX_VECTOR_ALLOCATE) {
        str.resize(nSize);
        if (nSize != 0)
            is.read(reinterpret_cast<char*>(&str[0]), nSize);
        return;
    }
    // std::string's own growth may double its capacity; collect long
    // strings in a vector, which reserves exactly.
    std::vector<C> buf;
    ser_read_bytes_bounded(is, buf, nSize);
    str.assign(buf.begin(), buf.end());
}

//
// Vectors
//

template <typename Stream, typename T, typename A>
void Serialize(Stream& os, const std::vector<T, A>& v, int nType, int nVersion)
{
    static_assert(!std::is_same_v<T, bool>, "vector<bool> has no encoding");
    WriteCompactSize(os, v.size());
    if constexpr (SerialByte<T>) {
        if (!v.empty())
            os.write(reinterpret_cast<const char*>(v.data()), v.size());
    } else {
        for (const T& e : v)
            Serialize(os, e, nType, nVersion);
    }
}

template <typename Stream, typename T, typename A>
void Unserialize(Stream& is, std::vector<T, A>& v, int nType, int nVersion)
{
    static_assert(!std::is_same_v<T, bool>, "vector<bool> has no encoding");
    v.clear();
    const uint32_t nSize = ReadCompactCount(is);
    if constexpr (SerialByte<T>) {
        ser_read_bytes_bounded(is, v, nSize);
    } else {
        // Grow by at most K elements of in-memory size sizeof(T) at a time.
        constexpr size_t K = std::max<size_t>(1, MAX_VECTOR_ALLOCATE / sizeof(T));
        size_t i = 0;
        while (i < nSize) {
            const size_t nNext = std::min<size_t>(nSize, i + K);
            if (v.capacity() < nNext)
                v.reserve(nNext);
            v.resize(nNext);
            for (; i < nNext; i++)
                Unserialize(is, v[i], nType, nVersion);
        }
    }
}

//
// Pairs
//

template <typename Stream, typename K, typename T>
void Serialize(Stream& os, const std::pair<K, T>& item, int nType, int nVersion)
{
    Serialize(os, item.first, nType, nVersion);
    Serialize(os, item.second, nType, nVersion);
}
template <typename Stream, typename K, typename T>
void Unserialize(Stream& is, std::pair<K, T>& item, int nType, int nVersion)
{
    Unserialize(is, item.first, nType, nVersion);
    Unserialize(is, item.second, nType, nVersion);
}

//
// Maps and sets: a repeated key keeps its first entry.
//

template <typename Stream, typename K, typename T, typename Pred, typename A>
void Serialize(Stream& os, const std::map<K, T, Pred, A>& m, int nType, int nVersion)
{
    WriteCompactSize(os, m.size());
    for (const auto& entry : m) {
        Serialize(os, entry.first, nType, nVersion);
        Serialize(os, entry.second, nType, nVersion);
    }
}
template <typename Stream, typename K, typename T, typename Pred, typename A>
void Unserialize(Stream& is, std::map<K, T, Pred, A>& m, int nType, int nVersion)
{
    m.clear();
    const uint32_t nSize = ReadCompactCount(is);
    auto mi = m.begin();
    for (uint32_t i = 0; i < nSize; i++) {
        std::pair<K, T> item;
        Unserialize(is, item, nType, nVersion);
        mi = m.insert(mi, std::move(item));
    }
}

template <typename Stream, typename K, typename Pred, typename A>
void Serialize(Stream& os, const std::set<K, Pred, A>& m, int nType, int nVersion)
{
    WriteCompactSize(os, m.size());
    for (const K& key : m)
        Serialize(os, key, nType, nVersion);
}
template <typename Stream, typename K, typename Pred, typename A>
void Unserialize(Stream& is, std::set<K, Pred, A>& m, int nType, int nVersion)
{
    m.clear();
    const uint32_t nSize = ReadCompactCount(is);
    auto it = m.begin();
    for (uint32_t i = 0; i < nSize; i++) {
        K key;
        Unserialize(is, key, nType, nVersion);
        it = m.insert(it, std::move(key));
    }
}

#endif // LUMORA_SERIALIZE_ENCODINGS_H
