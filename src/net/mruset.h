// A set of bounded size that forgets its oldest keys first: an ordered set
// plus the queue of its keys in insertion order. The set and the queue
// always hold the same keys. A capacity of 0 means unbounded.
//
// Inserting a key that is already present changes nothing (an old key is
// not refreshed). No lock: the owner guards it.
#ifndef LUMORA_NET_MRUSET_H
#define LUMORA_NET_MRUSET_H

#include <cstddef>
#include <deque>
#include <set>
#include <utility>

template <typename T>
class mruset
{
public:
    using key_type = T;
    using const_iterator = typename std::set<T>::const_iterator;

    explicit mruset(size_t nCapacityIn = 0) : nCapacity(nCapacityIn) {}

    const_iterator begin() const { return setKeys.begin(); }
    const_iterator end() const { return setKeys.end(); }
    size_t size() const { return setKeys.size(); }
    bool empty() const { return setKeys.empty(); }
    size_t count(const T& key) const { return setKeys.count(key); }
    void clear()
    {
        setKeys.clear();
        queueKeys.clear();
    }

    // (position, true) for a new key, which may push out the oldest one when
    // the set is at its capacity; (position, false) for a present key.
    std::pair<const_iterator, bool> insert(const T& key)
    {
        auto ret = setKeys.insert(key);
        if (!ret.second)
            return {ret.first, false};
        if (nCapacity != 0 && queueKeys.size() == nCapacity) {
            setKeys.erase(queueKeys.front());
            queueKeys.pop_front();
        }
        queueKeys.push_back(key);
        return {ret.first, true};
    }

    size_t capacity() const { return nCapacity; }
    // Sets the capacity; the oldest keys leave until the set fits.
    void capacity(size_t nCapacityIn)
    {
        nCapacity = nCapacityIn;
        if (nCapacity == 0)
            return;
        while (queueKeys.size() > nCapacity) {
            setKeys.erase(queueKeys.front());
            queueKeys.pop_front();
        }
    }

private:
    std::set<T> setKeys;
    std::deque<T> queueKeys;
    size_t nCapacity;
};

#endif // LUMORA_NET_MRUSET_H
