// Windows: a profile read through the interface (KovaGetProfileString on a loaded
// file, vtable calls) against the platform's own GetPrivateProfileStringA of the
// same file, in one run. The profile has 10 sections of 100 keys; the reads take
// 4096 random keys in turn. Prints nanoseconds per read for both and the ratio.
// Google Benchmark is not available for this toolchain: the timing is done with
// the performance counter, best of five rounds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <objbase.h>
#include <oleauto.h>

#include "../profile/profile_workload.h"
#include "kovaintr/kova_intr_api.h"

namespace {

using kova::bench::kQueries;
constexpr int kReads = 20000;
const char kKovaKey[] = "Software\\Corvanta\\Vintrel\\Kovas\\Bench";

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

BSTR Bstr(const std::string& text) {
  std::wstring wide(text.begin(), text.end());
  return SysAllocString(wide.c_str());
}

template <class Read>
double BestNanosecondsPerRead(Read read) {
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    LARGE_INTEGER from, to;
    QueryPerformanceCounter(&from);
    for (int i = 0; i < kReads; ++i) read(i & (kQueries - 1));
    QueryPerformanceCounter(&to);
    best = std::min(best, Seconds(from, to) * 1e9 / kReads);
  }
  return best;
}

}  // namespace

int main() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + "kova-profile-bench";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string file = folder + "\\bench.ini";
  const std::string bytes = kova::bench::ProfileText();
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return 1;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);

  std::vector<std::string> sections, keys;
  std::vector<BSTR> bsections, bkeys;
  for (const kova::bench::ProfileQuery& query : kova::bench::ProfileQueries()) {
    sections.push_back(query.section);
    keys.push_back(query.key);
    bsections.push_back(Bstr(query.section));
    bkeys.push_back(Bstr(query.key));
  }

  char value[256];
  const double platform = BestNanosecondsPerRead([&](int i) {
    GetPrivateProfileStringA(sections[i].c_str(), keys[i].c_str(), "", value, sizeof value,
                             file.c_str());
  });

  // The Kova "Bench" on the folder, for this user; the support library is asked
  // for a user directory.
  HKEY kova = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, kKovaKey, 0, nullptr, 0, KEY_WRITE, nullptr, &kova, nullptr);
  RegSetValueExA(kova, "Path1", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 DWORD(folder.size() + 1));
  const DWORD type = 0;
  RegSetValueExA(kova, "Type1", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof type);
  RegCloseKey(kova);
  _putenv(("KOVA_USERDIR=" + folder).c_str());

  CoInitialize(nullptr);
  IKovaIntrApi* api = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_KovaIntrApi, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IKovaIntrApi, reinterpret_cast<void**>(&api));
  if (FAILED(hr)) {
    std::printf("CoCreateInstance failed: 0x%08lx (is KovaIntr.dll registered?)\n", hr);
    return 1;
  }
  KOVA_LONG_PTR session = 0;
  BSTR path = Bstr("<Bench>\\bench.ini");
  BSTR empty = Bstr("");
  if (api->KovaLoadFile(&session, &path) != S_OK) {
    std::printf("KovaLoadFile failed\n");
    return 1;
  }
  BSTR probe = nullptr;
  api->KovaGetProfileString(session, &bsections[0], &bkeys[0], &empty, &probe, 256);
  const bool found = probe != nullptr && SysStringLen(probe) > 0;
  SysFreeString(probe);
  const double through_api = BestNanosecondsPerRead([&](int i) {
    BSTR result = nullptr;
    api->KovaGetProfileString(session, &bsections[i], &bkeys[i], &empty, &result, 256);
    SysFreeString(result);
  });
  api->KovaUnInitialize(session);
  api->Release();
  CoUninitialize();
  RegDeleteKeyA(HKEY_CURRENT_USER, kKovaKey);
  DeleteFileA(file.c_str());
  RemoveDirectoryA(folder.c_str());

  std::printf("%-44s %10.0f ns\n", "GetPrivateProfileStringA (the platform's)", platform);
  std::printf("%-44s %10.0f ns%s\n", "KovaGetProfileString (through the interface)", through_api,
              found ? "" : "  (KEY NOT FOUND)");
  std::printf("%-44s %10.2f\n", "interface / platform", through_api / platform);
  return found ? 0 : 1;
}
