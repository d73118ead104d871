#include <cstdio>

// Asks for the radius of a circle and prints the radius with two decimals in
// a five-character column, then the area and the circumference, in
// centimetres, with six decimals.
int main()
{
    double radius = 0.0;

    std::printf("enter the radius");
    std::fflush(stdout);
    std::scanf("%lf", &radius);

    const double area = 3.14159 * radius * radius;
    const double circumference = radius * 6.28318;
    std::printf("raduis= %5.2f cm\n", radius);
    std::printf("Area = %f square cm\n", area);
    std::printf("Circumference = %f cm\n", circumference);

    // A read that failed is reported first. Some runtimes' scanf leaves errno
    // as it found it (MinGW's does): one more read fails the same way and
    // sets errno to why.
    int status = 0;
    if (std::ferror(stdin)) {
        std::getc(stdin);
        std::perror("circle-short: read error");
        status = 1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("circle-short: write error");
        status = 1;
    }
    return status;
}
