// Compiles with a warning (an unused variable) in the parent project.
int zelchParentWarns() {
    int unused = 0;
    return 1;
}
