// Test helper: scripted random draws. While a ScriptedRandom lives, each
// 8-byte request to the random source (one GetRand or GetRandInt draw) takes
// the next queued value, written little-endian, so GetRandInt(n) gives the
// value modulo n; other requests, and every request once the queue is empty,
// are served by RAND_bytes.
#ifndef LUMORA_TESTS_SCRIPTED_RANDOM_H
#define LUMORA_TESTS_SCRIPTED_RANDOM_H

#include "util/random.h"

#include <openssl/rand.h>

#include <cstdint>
#include <deque>
#include <initializer_list>

class ScriptedRandom
{
public:
    ScriptedRandom()
    {
        Queue().clear();
        m_previous = SetRandBytesSource(&Source);
    }
    ~ScriptedRandom()
    {
        SetRandBytesSource(m_previous);
        Queue().clear();
    }
    ScriptedRandom(const ScriptedRandom&) = delete;
    ScriptedRandom& operator=(const ScriptedRandom&) = delete;

    void Push(std::initializer_list<uint64_t> values) { Queue().insert(Queue().end(), values); }
    size_t Left() const { return Queue().size(); }

private:
    static std::deque<uint64_t>& Queue()
    {
        static std::deque<uint64_t> queue;
        return queue;
    }
    static int Source(unsigned char* buf, int num)
    {
        if (num != 8 || Queue().empty())
            return RAND_bytes(buf, num);
        uint64_t v = Queue().front();
        Queue().pop_front();
        for (int i = 0; i < 8; i++, v >>= 8)
            buf[i] = static_cast<unsigned char>(v & 0xff);
        return 1;
    }

    RandBytesSource m_previous = nullptr;
};

#endif // LUMORA_TESTS_SCRIPTED_RANDOM_H
