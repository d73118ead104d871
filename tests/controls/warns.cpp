// Must not compile where warnings are errors: an unused variable. CI builds
// it to see that they are.
int main()
{
    int unused = 0;
    return 0;
}
