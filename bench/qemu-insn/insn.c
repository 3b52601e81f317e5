// Counts the guest instructions qemu-arm executes between two marker system
// calls, so that start-up and exit are left out:
//   qemu-arm -plugin insn.so,out=FILE PROGRAM ...
// The program calls syscall(insn_marker, 0) before the region and
// syscall(insn_marker, 1) after it; FILE gets the count. With mem=FILE2 as
// well, FILE2 gets the bytes read and the bytes written inside the range that
// the program names by syscall(insn_marker, 2, address, length) (the video
// surface's pixels), between the same markers. Debian's qemu ships no
// qemu-plugin.h, so the few calls of plugin API version 1 are declared here.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef uint64_t qemu_plugin_id_t;
typedef uint32_t qemu_plugin_meminfo_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
struct qemu_info_t;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS };
enum qemu_plugin_mem_rw { QEMU_PLUGIN_MEM_R = 1, QEMU_PLUGIN_MEM_W, QEMU_PLUGIN_MEM_RW };
typedef void (*mem_cb)(unsigned int, qemu_plugin_meminfo_t, uint64_t, void*);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb*, size_t);
void qemu_plugin_register_vcpu_mem_cb(struct qemu_plugin_insn*, mem_cb, enum qemu_plugin_cb_flags,
                                      enum qemu_plugin_mem_rw, void*);
unsigned int qemu_plugin_mem_size_shift(qemu_plugin_meminfo_t);
int qemu_plugin_mem_is_store(qemu_plugin_meminfo_t);

typedef void (*tb_trans_cb)(qemu_plugin_id_t, struct qemu_plugin_tb*);
typedef void (*syscall_cb)(qemu_plugin_id_t, unsigned int, int64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                           uint64_t, uint64_t, uint64_t);
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t, tb_trans_cb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb*, enum qemu_plugin_op, void*, uint64_t);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb*);
void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t, syscall_cb);

EXPORT int qemu_plugin_version = 1;

// An unused system call number: the kernel, qemu and valgrind answer ENOSYS.
enum { insn_marker = 0x7a7a };

static uint64_t executed;  // every block adds its length when it starts
static uint64_t start;
static const char* out_path = "/dev/stderr";
static const char* mem_path;  // memory accesses are watched only when given
static uint64_t range_lo, range_hi;
static int counting;
static uint64_t bytes_read, bytes_written;

static void on_mem(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t vaddr, void* udata) {
    (void)vcpu, (void)udata;
    if (!counting || vaddr < range_lo || vaddr >= range_hi) return;
    const uint64_t size = 1u << qemu_plugin_mem_size_shift(info);
    if (qemu_plugin_mem_is_store(info))
        bytes_written += size;
    else
        bytes_read += size;
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, n);
    if (!mem_path) return;
    for (size_t i = 0; i < n; i++)
        qemu_plugin_register_vcpu_mem_cb(qemu_plugin_tb_get_insn(tb, i), on_mem, QEMU_PLUGIN_CB_NO_REGS,
                                         QEMU_PLUGIN_MEM_RW, NULL);
}

static void on_syscall(qemu_plugin_id_t id, unsigned int vcpu, int64_t num, uint64_t a1, uint64_t a2, uint64_t a3,
                       uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8) {
    (void)id, (void)vcpu, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
    if (num != insn_marker) return;
    if (a1 == 2) {
        range_lo = a2;
        range_hi = a2 + a3;
        return;
    }
    if (a1 == 0) {
        start = executed;
        counting = 1;
        return;
    }
    counting = 0;
    FILE* f = fopen(out_path, "w");
    if (!f) return;
    fprintf(f, "%llu\n", (unsigned long long)(executed - start));
    fclose(f);
    if (!mem_path || !(f = fopen(mem_path, "w"))) return;
    fprintf(f, "%llu %llu\n", (unsigned long long)bytes_read, (unsigned long long)bytes_written);
    fclose(f);
}

EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const struct qemu_info_t* info, int argc, char** argv) {
    (void)info;
    for (int i = 0; i < argc; i++)
        if (strncmp(argv[i], "out=", 4) == 0)
            out_path = argv[i] + 4;
        else if (strncmp(argv[i], "mem=", 4) == 0)
            mem_path = argv[i] + 4;
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_vcpu_syscall_cb(id, on_syscall);
    return 0;
}
