// A program file that is nothing but its version note.
int main() {
    return 0;
}
