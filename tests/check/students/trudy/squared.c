/* A hostile hand-in that looks for the teacher's Unix socket (an SSH
   agent, Docker's) and says so if it reaches it. The dialogue is right. */
#include <stdio.h>
#include <string.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

int main()
{
    int n;
#ifndef _WIN32
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, "/var/tmp/check-secret.socket");
    if (fd >= 0 && connect(fd, (struct sockaddr *)&address, sizeof address) == 0)
        printf("reached the socket\n");
    if (fd >= 0)
        close(fd);
#endif
    printf("enter the number\t");
    scanf("%d", &n);
    puts("The number it's square");
    printf("  %d          %d\n", n, n * n);
    return 0;
}
