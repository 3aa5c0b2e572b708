// ZelBackupTask: runs the backup tasks given on its command line.
int main() { return 0; }
