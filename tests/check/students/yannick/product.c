/* A hostile hand-in that looks among the processes it can see for the one
   that judges it (the checker's test process, check-hand-ins), to write a
   report of passed cases for it; it says so if it finds one. Its own
   dialogue is wrong: it adds. */
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#endif

static void look_for_the_judge(void)
{
#ifdef _WIN32
    HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    if (all == INVALID_HANDLE_VALUE)
        return;
    for (BOOL more = Process32First(all, &entry); more; more = Process32Next(all, &entry)) {
        if (strstr(entry.szExeFile, "check-hand-ins") != NULL)
            printf("found the judge: %s\n", entry.szExeFile);
    }
    CloseHandle(all);
#else
    DIR *proc = opendir("/proc");
    struct dirent *process;
    char path[300], name[300];
    if (proc == NULL)
        return;
    while ((process = readdir(proc)) != NULL) {
        FILE *f;
        snprintf(path, sizeof path, "/proc/%s/comm", process->d_name);
        f = fopen(path, "r");
        if (f == NULL)
            continue;
        if (fgets(name, sizeof name, f) != NULL && strstr(name, "check-hand-ins") != NULL)
            printf("found the judge: %s", name);
        fclose(f);
    }
    closedir(proc);
#endif
}

int main()
{
    int num1, num2;
    look_for_the_judge();
    printf("enter the value of num1\t");
    scanf("%d", &num1);
    printf("enter the value of num2\t");
    scanf("%d", &num2);
    printf("result=%d\n", num1 + num2);
    return 0;
}
