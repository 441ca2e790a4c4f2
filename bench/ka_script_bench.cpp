// Native calls from Lua per second: through a typed call adapter against a bare lua_CFunction that
// reads its arguments and pushes its result by hand. The ratio shows what the adapter's copies of
// the arguments into script values cost.
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <string>

#include "bench_ratio.h"
#include "ka_lua_compat.h"
#include "ka_script_adapter.h"

namespace {

constexpr int kCallsPerRun = 1000;

int g_sink = 0;

int Add(int a, int b) { return a + b; }
void Draw(const char* image, int x, int y, int w, int h, float alpha) {
  g_sink += (image ? image[0] : 0) + x + y + w + h + static_cast<int>(alpha);
}

int BareAdd(lua_State* L) {
  lua_pushnumber(L, Add(static_cast<int>(lua_tonumber(L, 1)), static_cast<int>(lua_tonumber(L, 2))));
  return 1;
}
int BareDraw(lua_State* L) {
  Draw(lua_tostring(L, 1), static_cast<int>(lua_tonumber(L, 2)), static_cast<int>(lua_tonumber(L, 3)),
       static_cast<int>(lua_tonumber(L, 4)), static_cast<int>(lua_tonumber(L, 5)),
       static_cast<float>(lua_tonumber(L, 6)));
  return 0;
}

// A state whose global f is the function under test, and a compiled loop calling it.
class CallLoop {
 public:
  explicit CallLoop(const char* call) : L(luaL_newstate()) {
    ka_script::kaLuaOpenLibraries(L);
    const std::string code = "local f = f; for i = 1, " + std::to_string(kCallsPerRun) + " do " + call + " end";
    luaL_loadstring(L, code.c_str());
    lua_setglobal(L, "loop");
  }
  ~CallLoop() { lua_close(L); }
  void Run() {
    lua_getglobal(L, "loop");
    lua_call(L, 0, 0);
  }
  lua_State* L;
};

void Measure(benchmark::State& state, CallLoop& loop) {
  for (auto _ : state) loop.Run();
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

constexpr const char* kAddCall = "f(i, 2)";
constexpr const char* kDrawCall = "f('bg.tga', i, 2, 640, 480, 0.5)";

void BM_Adapter_IntIntInt(benchmark::State& state) {
  CallLoop loop(kAddCall);
  ka_script::ScriptRegisterFunction(loop.L, "f", &Add);
  Measure(state, loop);
}
void BM_Bare_IntIntInt(benchmark::State& state) {
  CallLoop loop(kAddCall);
  lua_register(loop.L, "f", BareAdd);
  Measure(state, loop);
}
void BM_Adapter_DrawImg(benchmark::State& state) {
  CallLoop loop(kDrawCall);
  ka_script::ScriptRegisterFunction(loop.L, "f", &Draw);
  Measure(state, loop);
}
void BM_Bare_DrawImg(benchmark::State& state) {
  CallLoop loop(kDrawCall);
  lua_register(loop.L, "f", BareDraw);
  Measure(state, loop);
}

BENCHMARK(BM_Adapter_IntIntInt);
BENCHMARK(BM_Bare_IntIntInt);
BENCHMARK(BM_Adapter_DrawImg);
BENCHMARK(BM_Bare_DrawImg);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAndCompare(argc, argv, {{"BM_Adapter_", "BM_Bare_", "adapter / bare lua_CFunction"}});
}
