/* Starts and ends: the program links and its libraries load. */
int main(void) {
    return 0;
}
