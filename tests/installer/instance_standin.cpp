// Stands in for a running program in the installer's tests: holds the named mutex of the
// program's single-instance guard, then writes a file to say so, for up to two minutes.
//   qv_instance_standin.exe MUTEX_NAME READY_FILE
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, argv[1]);
  if (mutex == nullptr) return 1;
  if (FILE* ready = _wfopen(argv[2], L"wb")) std::fclose(ready);
  Sleep(120000);
  CloseHandle(mutex);
  return 0;
}
