// Filling a report-view list view with rows of four texts, as the viewer does with a feed's
// items: the time a row at 10,000 and at 100,000 rows (the same per row when the work is
// linear), deleting them all, and the memory the 100,000 rows take.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "platform/win32.h"

namespace {

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

struct Lists {
    HWND parent = nullptr;
    Lists() {
        INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSA wc{};
        wc.lpfnWndProc = &ParentProc;
        wc.lpszClassName = "QuorvBenchParent";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "QuorvBenchParent", "", WS_POPUP, 0, 0, 800, 600, nullptr,
                                 nullptr, nullptr, nullptr);
    }

    HWND Make() const {
        HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                                    WS_CHILD | LVS_REPORT | LVS_SINGLESEL, 0, 0, 600, 400, parent,
                                    reinterpret_cast<HMENU>(1), nullptr, nullptr);
        const char* titles[] = {"Title", "Date", "Author", "Link"};
        for (int c = 0; c < 4; ++c) {
            LVCOLUMNA col{};
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.pszText = const_cast<char*>(titles[c]);
            col.cx = 120;
            SendMessageA(list, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&col));
        }
        return list;
    }
};

const Lists& L() {
    static Lists lists;
    return lists;
}

void Fill(HWND list, int rows) {
    SendMessageA(list, LVM_SETITEMCOUNT, rows, 0);
    std::string text;
    for (int i = 0; i < rows; ++i) {
        text = "An item title of some length, number " + std::to_string(i);
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = text.data();
        const int at = static_cast<int>(
            SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        const char* subs[] = {"Fri, 25 Dec 2026 03:00:00 GMT", "someone@example.org",
                              "http://127.0.0.1/items/12345"};
        for (int c = 1; c < 4; ++c) {
            item.iSubItem = c;
            item.pszText = const_cast<char*>(subs[c - 1]);
            SendMessageA(list, LVM_SETITEMTEXTA, at, reinterpret_cast<LPARAM>(&item));
        }
    }
}

void BM_FillRows(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        HWND list = L().Make();
        Fill(list, rows);
        state.PauseTiming();
        DestroyWindow(list);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_FillRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DeleteAllRows(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        HWND list = L().Make();
        Fill(list, rows);
        state.ResumeTiming();
        SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
        state.PauseTiming();
        DestroyWindow(list);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_DeleteAllRows)->Arg(100000)->Unit(benchmark::kMillisecond);

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    // The memory first, before the benchmarks raise the peak.
    const long before = PeakKilobytes();
    HWND list = L().Make();
    Fill(list, 100000);
    const long after = PeakKilobytes();
    std::printf("100,000 rows of 4 texts: peak memory grew by %ld KiB (%.0f bytes a row)\n",
                after - before, static_cast<double>(after - before) * 1024.0 / 100000);
    DestroyWindow(list);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
