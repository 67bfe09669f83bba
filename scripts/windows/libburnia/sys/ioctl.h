/* Windows: no ioctl; the stdio: drives that the program uses never call it. */
