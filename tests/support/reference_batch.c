/*
 * The yardstick for `pelqpg batch`: the same batch as a plain single-pass C
 * program would do it. It reads the ID file in blocks, splits it into lines
 * at CR, LF and NUL (CR LF is one line end, the first NUL ends the text),
 * trims bytes up to 0x20 from both ends of each line, cuts the ID to 30 bytes,
 * derives the password with OpenSSL's MD5 and writes Q ID Q S Q password Q
 * CR LF for every line. Memory does not depend on the length of the list.
 *
 *   reference_batch [-q none|double|single] [-t] PASS LEN CHARS IDFILE|- [OUT|-]
 *
 * PASS is the pass phrase, LEN the password length (1 to 30), CHARS the
 * active character set (one entry a byte), -t a TAB in place of the comma.
 * Characters of the ID block are counted by CP932 lead bytes; the benchmark
 * lists are ASCII, where that is one byte a character.
 */
#include <openssl/md5.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define BLOCK 30
#define MAX_ID 30

static unsigned char pass_block[BLOCK];
static int pw_len;
static const unsigned char* chars;
static size_t chars_len;
static const char* quote = "";
static size_t quote_len;
static char separator = ',';

static FILE* out;
static char obuf[1 << 16];
static size_t olen;

static void flush_out(void) {
    if (olen > 0 && fwrite(obuf, 1, olen, out) != olen) {
        perror("reference_batch: write");
        exit(1);
    }
    olen = 0;
}

static void put(const void* bytes, size_t n) {
    memcpy(obuf + olen, bytes, n);
    olen += n;
}

static int is_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

/* The 30-byte ID block: as many blanks as the ID has characters fewer than
 * 30, then the ID's first bytes, one for each character. */
static void derive(const unsigned char* id, size_t len, unsigned char* password) {
    size_t count = 0, i, k, blanks;
    unsigned char x[BLOCK], w[32], m;
    MD5_CTX ctx;

    for (i = 0; i < len; i += (is_lead(id[i]) && i + 1 < len) ? 2 : 1) ++count;
    blanks = BLOCK - count;
    for (i = 0; i < BLOCK; ++i) {
        unsigned char r = i < blanks ? ' ' : id[i - blanks];
        x[i] = (unsigned char)(pass_block[i] ^ r);
    }
    MD5_Init(&ctx);
    MD5_Update(&ctx, x, BLOCK);
    MD5_Final(w, &ctx);
    MD5_Init(&ctx);
    MD5_Update(&ctx, w, 16);
    MD5_Final(w + 16, &ctx);
    m = (unsigned char)(w[pw_len] ^ w[pw_len + 1]);
    for (k = 0; k < (size_t)pw_len; ++k) password[k] = chars[(unsigned char)(w[k] ^ m) % chars_len];
}

static void emit(const unsigned char* id, size_t len) {
    unsigned char password[32];
    size_t n = 0;

    if (len > 0) {
        derive(id, len, password);
        n = (size_t)pw_len;
    }
    if (olen + 2 * MAX_ID + 4 * quote_len + 3 > sizeof obuf) flush_out();
    put(quote, quote_len);
    put(id, len);
    put(quote, quote_len);
    put(&separator, 1);
    put(quote, quote_len);
    put(password, n);
    put(quote, quote_len);
    put("\r\n", 2);
}

static int usage(void) {
    fputs("usage: reference_batch [-q none|double|single] [-t] PASS LEN CHARS IDFILE|- [OUT|-]\n", stderr);
    return 2;
}

int main(int argc, char** argv) {
    enum { LINE_START, IN_LINE, AFTER_CR } state = LINE_START;
    static unsigned char ibuf[1 << 16];
    unsigned char id[MAX_ID];
    size_t idlen = 0; /* bytes kept from the first byte above 0x20, at most 30 */
    size_t keep = 0;  /* of those, up to the last byte above 0x20 */
    size_t n, i, plen;
    int a = 1, done = 0;
    FILE* in;

    for (; a < argc && argv[a][0] == '-' && argv[a][1] != '\0'; ++a) {
        if (strcmp(argv[a], "-t") == 0) {
            separator = '\t';
        } else if (strcmp(argv[a], "-q") == 0 && a + 1 < argc) {
            ++a;
            if (strcmp(argv[a], "double") == 0) quote = "\"";
            else if (strcmp(argv[a], "single") == 0) quote = "'";
            else if (strcmp(argv[a], "none") != 0) return usage();
        } else {
            return usage();
        }
    }
    if (argc - a != 4 && argc - a != 5) return usage();
    quote_len = strlen(quote);
    plen = strlen(argv[a]);
    for (i = 0; i < BLOCK; ++i) pass_block[i] = i < plen ? (unsigned char)argv[a][i] : ' ';
    pw_len = atoi(argv[a + 1]);
    chars = (const unsigned char*)argv[a + 2];
    chars_len = strlen(argv[a + 2]);
    if (pw_len < 1 || pw_len > 30 || chars_len == 0) return usage();
    in = strcmp(argv[a + 3], "-") == 0 ? stdin : fopen(argv[a + 3], "rb");
    if (in == NULL) {
        perror(argv[a + 3]);
        return 1;
    }
    out = argc - a == 4 || strcmp(argv[a + 4], "-") == 0 ? stdout : fopen(argv[a + 4], "wb");
    if (out == NULL) {
        perror(argv[a + 4]);
        return 1;
    }

    while (!done && (n = fread(ibuf, 1, sizeof ibuf, in)) > 0) {
        for (i = 0; i < n; ++i) {
            unsigned char b = ibuf[i];
            if (state == AFTER_CR) {
                state = LINE_START;
                if (b == '\n') continue;
            }
            if (state == LINE_START) {
                if (b == '\0') {
                    done = 1;
                    break;
                }
                state = IN_LINE;
            }
            if (b == '\r' || b == '\n' || b == '\0') {
                emit(id, keep);
                idlen = keep = 0;
                if (b == '\0') {
                    done = 1;
                    break;
                }
                state = b == '\r' ? AFTER_CR : LINE_START;
            } else if (idlen < MAX_ID) {
                if (b > 0x20) {
                    id[idlen++] = b;
                    keep = idlen;
                } else if (idlen > 0) {
                    id[idlen++] = b;
                }
            } else if (b > 0x20) {
                keep = MAX_ID;
            }
        }
    }
    if (ferror(in)) {
        perror("reference_batch: read");
        return 1;
    }
    if (!done && state == IN_LINE) emit(id, keep);
    flush_out();
    if (fclose(out) != 0) {
        perror("reference_batch: close");
        return 1;
    }
    return 0;
}
