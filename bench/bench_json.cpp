// Writing and parsing a listtransactions-like reply of 10,000 entries (objects
// of 12 members: strings, integers and real amounts), our writer and reader
// against nlohmann-json's own dump and parse of the same document, in one run.
//
//   BM_JsonWrite_Ours / BM_JsonWrite_Nlohmann              compact text
//   BM_JsonWritePretty_Ours / BM_JsonWritePretty_Nlohmann  indented by 4
//   BM_JsonParse_Ours / BM_JsonParse_Nlohmann              the same compact text
// The ratios asked for are Ours / Nlohmann of each pair. Bytes are counted as
// the length of our compact text in every case, so the rates compare directly.
#include "json/json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace {

// Also the item count per iteration in Measure, and the range of i in MakeEntry: confirmations
// runs from 10000 down to 1 and would reach zero if this grew past 10000.
const int ENTRIES = 10000;

// A 64-bit linear congruential generator whose overflow wraps by definition, as the type is
// unsigned. The same seed gives the same string, which keeps the two documents equal.
std::string Hex64(uint64_t seed)
{
    static const char digits[] = "0123456789abcdef";
    std::string s(64, '0');
    for (size_t i = 0; i < s.size(); ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // Bits 59 to 62 pick the digit: the low bits of such a generator repeat after short
        // periods, while the high ones vary well.
        s[i] = digits[(seed >> 59) & 15];
    }
    return s;
}

struct Entry {
    std::string account, address, category, blockhash, txid;
    double amount, fee;
    int64_t confirmations, blockindex, blocktime, time, timereceived;
};

// Depends on i alone, so both document builders get identical values. For i = 1: account "savings
// 1", category "receive", fee 0, blockindex 1, blocktime 1700000030, time 1700000025.
Entry MakeEntry(int i)
{
    Entry e;
    e.account = i % 3 == 0 ? "" : "savings " + std::to_string(i % 17);
    // One letter and 33 hex digits make 34 characters.
    e.address = "L" + Hex64(static_cast<uint64_t>(i)).substr(0, 33);
    e.category = i % 2 ? "receive" : "send";
    e.blockhash = Hex64(static_cast<uint64_t>(i) * 7 + 1);
    e.txid = Hex64(static_cast<uint64_t>(i) * 13 + 5);
    // The small addend makes the writers handle eight decimals: i = 1 gives 0.37000001 and i = 0
    // gives -0.00000001, so no amount is zero.
    e.amount = (i % 2 ? 1.0 : -1.0) * (static_cast<double>(i) * 0.37 + 0.00000001);
    e.fee = i % 2 ? 0.0 : -0.001;
    e.confirmations = 10000 - i;
    e.blockindex = i % 40;
    // The sum is computed as int before it widens to int64_t. The largest, 1700299970 at i = 9999,
    // still fits in 32 bits; a much larger ENTRIES would not.
    e.blocktime = 1700000000 + i * 30;
    e.time = e.blocktime - 5;
    e.timereceived = e.blocktime - 5;
    return e;
}

// Built on the first call and then shared read-only. Callers fetch it before their timed loop,
// which keeps construction out of the results.
const json::Array& OurDocument()
{
    static const json::Array doc = [] {
        json::Array arr;
        arr.reserve(ENTRIES);
        for (int i = 0; i < ENTRIES; ++i) {
            const Entry e = MakeEntry(i);
            json::Object obj;
            // Matches the twelve push_back calls below; raise it when adding a member, and add the
            // same member to NlohmannDocument.
            obj.reserve(12);
            obj.push_back(json::Pair("account", e.account));
            obj.push_back(json::Pair("address", e.address));
            obj.push_back(json::Pair("category", e.category));
            obj.push_back(json::Pair("amount", e.amount));
            obj.push_back(json::Pair("fee", e.fee));
            obj.push_back(json::Pair("confirmations", e.confirmations));
            obj.push_back(json::Pair("blockhash", e.blockhash));
            obj.push_back(json::Pair("blockindex", e.blockindex));
            obj.push_back(json::Pair("blocktime", e.blocktime));
            obj.push_back(json::Pair("txid", e.txid));
            obj.push_back(json::Pair("time", e.time));
            obj.push_back(json::Pair("timereceived", e.timereceived));
            arr.push_back(json::Value(std::move(obj)));
        }
        return arr;
    }();
    return doc;
}

// The same entries as OurDocument. nlohmann::json keeps object members sorted by key, so its text
// lists them in another order than ours, for example amount before category.
const nlohmann::json& NlohmannDocument()
{
    static const nlohmann::json doc = [] {
        nlohmann::json arr = nlohmann::json::array();
        for (int i = 0; i < ENTRIES; ++i) {
            const Entry e = MakeEntry(i);
            // The outer braces become an object because each inner list is a pair that starts with
            // a string; otherwise nlohmann would build an array of arrays.
            arr.push_back({{"account", e.account},
                           {"address", e.address},
                           {"category", e.category},
                           {"amount", e.amount},
                           {"fee", e.fee},
                           {"confirmations", e.confirmations},
                           {"blockhash", e.blockhash},
                           {"blockindex", e.blockindex},
                           {"blocktime", e.blocktime},
                           {"txid", e.txid},
                           {"time", e.time},
                           {"timereceived", e.timereceived}});
        }
        return arr;
    }();
    return doc;
}

// The text both readers parse: our compact form of the document.
const std::string& DocumentText()
{
    static const std::string text = json::write_string(OurDocument(), false);
    return text;
}

// Runs f once per iteration and counts the entries (and bytes of text) handled.
template <typename F>
void Measure(benchmark::State& state, size_t nTextBytes, F f)
{
    // Only f is timed, including the destruction of whatever it creates. Setup belongs in the
    // caller, before this call.
    for (auto _ : state)
        f();
    state.SetItemsProcessed(state.iterations() * ENTRIES);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(nTextBytes));
}

void BM_JsonWrite_Ours(benchmark::State& state)
{
    const json::Array& doc = OurDocument();
    // The size argument is evaluated before Measure starts its loop, so even the first call, which
    // writes the text, stays outside the timing.
    Measure(state, DocumentText().size(), [&] { benchmark::DoNotOptimize(json::write_string(doc, false)); });
}

void BM_JsonWrite_Nlohmann(benchmark::State& state)
{
    const nlohmann::json& doc = NlohmannDocument();
    Measure(state, DocumentText().size(), [&] { benchmark::DoNotOptimize(doc.dump()); });
}

void BM_JsonWritePretty_Ours(benchmark::State& state)
{
    const json::Array& doc = OurDocument();
    Measure(state, DocumentText().size(), [&] { benchmark::DoNotOptimize(json::write_string(doc, true)); });
}

void BM_JsonWritePretty_Nlohmann(benchmark::State& state)
{
    const nlohmann::json& doc = NlohmannDocument();
    Measure(state, DocumentText().size(), [&] { benchmark::DoNotOptimize(doc.dump(4)); });
}

void BM_JsonParse_Ours(benchmark::State& state)
{
    const std::string& text = DocumentText();
    Measure(state, text.size(), [&] {
        // A fresh value per iteration, so each parse starts empty and freeing the tree is timed,
        // as it is for the temporary in the nlohmann case.
        json::Value v;
        if (!json::read_string(text, v))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(v);
    });
}

void BM_JsonParse_Nlohmann(benchmark::State& state)
{
    const std::string& text = DocumentText();
    // Needs no result check: parse throws on malformed text.
    Measure(state, text.size(), [&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
}

} // namespace

// The unit changes only how times are displayed, not the item and byte rates.
BENCHMARK(BM_JsonWrite_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWritePretty_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWritePretty_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse_Nlohmann)->Unit(benchmark::kMillisecond);
