// Rendering never allocates: a replacement of the global operator new counts
// the allocations made on this test's thread while counting is switched on
// (everything else in this executable allocates as usual).

#include "presets/FactoryPatches.h"
#include "support/EngineRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

// AddressSanitizer's runtime brings an operator new of its own that wins over
// this file's, so nothing is counted there: the counting tests skip.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCountingAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kCountingAllocator = false;
#else
constexpr bool kCountingAllocator = true;
#endif
#else
constexpr bool kCountingAllocator = true;
#endif

thread_local bool counting = false;
thread_local long allocations = 0;

struct CountAllocations
{
    CountAllocations()
    {
        allocations = 0;
        counting = true;
    }
    ~CountAllocations() { counting = false; }
    long count() const { return allocations; }
};

} // namespace

void* operator new (std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc (size > 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (counting)
        ++allocations;
    return std::malloc (size > 0 ? size : 1);
}

// Every form, so that nothing this file frees comes from another allocator
// (std::stable_sort takes its buffer with the nothrow form; a sanitizer's
// runtime would otherwise hand that one out itself).
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

TEST (EngineAllocation, TheCounterSeesAllocations)
{
    if (! kCountingAllocator)
        GTEST_SKIP() << "the sanitizer allocates in place of the counting operator new";
    long seen = 0;
    {
        CountAllocations counter;
        int* volatile p = new int (3); // volatile: the compiler may not leave the pair out
        seen = counter.count();
        delete p;
    }
    EXPECT_EQ (seen, 1);
}

TEST (EngineAllocation, RenderAndNoteHandlingNeverAllocate)
{
    if (! kCountingAllocator)
        GTEST_SKIP() << "the sanitizer allocates in place of the counting operator new";
    vorntest::ScopedFlushDenormals flush;
    vorn::Params p = vorn::twangBassPatch();
    p.uni_voices = 8;
    p.f_hq = 2;
    p.dist_on = 1;
    p.dist_mix = 1.0f;
    p.chorus_on = p.ph_on = p.dly_on = p.rev_on = p.eq_on = p.comp_on = p.bass_mono = 1;
    p.matrix[6] = { vorn::kSrcLfo1, 63, 0.5f };  // reverb mix from an LFO
    p.matrix[7] = { vorn::kSrcMseg1, 19, 0.5f }; // a multi-stage envelope on the cutoff

    auto engine = std::make_unique<vorn::Engine>();
    engine->prepare (48000.0f);
    std::vector<float> left (16384), right (16384);

    long count = 0;
    {
        CountAllocations counter;
        for (int k = 0; k < vorn::Engine::kNumVoices; ++k)
        {
            ++engine->startCounter;
            engine->voices[k].start (36 + 3 * k, 0.9f, engine->startCounter, p, engine->sampleRate);
        }
        for (int n : { 1, 64, 256, 1000, 4096, 16384, 0 })
            engine->render (left.data(), right.data(), n, p);
        engine->voices[3].retrigger (0.5f, p, engine->sampleRate);
        engine->seqNoteOn (40, true, false, p);
        engine->seqNoteOn (43, false, true, p);
        engine->render (left.data(), right.data(), 5000, p);
        engine->voices[0].release();
        engine->allNotesOff();
        engine->render (left.data(), right.data(), 16384, p);
        count = counter.count();
    }
    EXPECT_EQ (count, 0);
    EXPECT_TRUE (vorntest::allFinite (left));
}
