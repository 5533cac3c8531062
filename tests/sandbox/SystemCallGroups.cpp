#include "tests/sandbox/SystemCallGroups.h"

#include <sys/syscall.h>

#include <map>

namespace QLSANDBOX {

namespace {
// Each group as systemd 252 has it; the calls this ABI lacks are left out.
const std::map<std::string, std::vector<long>>& Groups()
{
    static const std::map<std::string, std::vector<long>> groups = {
        {"@clock",
         {
#ifdef SYS_adjtimex
             SYS_adjtimex,
#endif
#ifdef SYS_clock_adjtime
             SYS_clock_adjtime,
#endif
#ifdef SYS_clock_adjtime64
             SYS_clock_adjtime64,
#endif
#ifdef SYS_clock_settime
             SYS_clock_settime,
#endif
#ifdef SYS_clock_settime64
             SYS_clock_settime64,
#endif
#ifdef SYS_settimeofday
             SYS_settimeofday,
#endif
         }},
        {"@cpu-emulation",
         {
#ifdef SYS_modify_ldt
             SYS_modify_ldt,
#endif
#ifdef SYS_subpage_prot
             SYS_subpage_prot,
#endif
#ifdef SYS_switch_endian
             SYS_switch_endian,
#endif
#ifdef SYS_vm86
             SYS_vm86,
#endif
#ifdef SYS_vm86old
             SYS_vm86old,
#endif
         }},
        {"@debug",
         {
#ifdef SYS_lookup_dcookie
             SYS_lookup_dcookie,
#endif
#ifdef SYS_perf_event_open
             SYS_perf_event_open,
#endif
#ifdef SYS_pidfd_getfd
             SYS_pidfd_getfd,
#endif
#ifdef SYS_ptrace
             SYS_ptrace,
#endif
#ifdef SYS_rtas
             SYS_rtas,
#endif
#ifdef SYS_s390_runtime_instr
             SYS_s390_runtime_instr,
#endif
#ifdef SYS_sys_debug_setcontext
             SYS_sys_debug_setcontext,
#endif
         }},
        {"@module",
         {
#ifdef SYS_delete_module
             SYS_delete_module,
#endif
#ifdef SYS_finit_module
             SYS_finit_module,
#endif
#ifdef SYS_init_module
             SYS_init_module,
#endif
         }},
        {"@mount",
         {
#ifdef SYS_chroot
             SYS_chroot,
#endif
#ifdef SYS_fsconfig
             SYS_fsconfig,
#endif
#ifdef SYS_fsmount
             SYS_fsmount,
#endif
#ifdef SYS_fsopen
             SYS_fsopen,
#endif
#ifdef SYS_fspick
             SYS_fspick,
#endif
#ifdef SYS_mount
             SYS_mount,
#endif
#ifdef SYS_mount_setattr
             SYS_mount_setattr,
#endif
#ifdef SYS_move_mount
             SYS_move_mount,
#endif
#ifdef SYS_open_tree
             SYS_open_tree,
#endif
#ifdef SYS_pivot_root
             SYS_pivot_root,
#endif
#ifdef SYS_umount
             SYS_umount,
#endif
#ifdef SYS_umount2
             SYS_umount2,
#endif
         }},
        {"@obsolete",
         {
#ifdef SYS__sysctl
             SYS__sysctl,
#endif
#ifdef SYS_afs_syscall
             SYS_afs_syscall,
#endif
#ifdef SYS_bdflush
             SYS_bdflush,
#endif
#ifdef SYS_break
             SYS_break,
#endif
#ifdef SYS_create_module
             SYS_create_module,
#endif
#ifdef SYS_ftime
             SYS_ftime,
#endif
#ifdef SYS_get_kernel_syms
             SYS_get_kernel_syms,
#endif
#ifdef SYS_getpmsg
             SYS_getpmsg,
#endif
#ifdef SYS_gtty
             SYS_gtty,
#endif
#ifdef SYS_idle
             SYS_idle,
#endif
#ifdef SYS_lock
             SYS_lock,
#endif
#ifdef SYS_mpx
             SYS_mpx,
#endif
#ifdef SYS_prof
             SYS_prof,
#endif
#ifdef SYS_profil
             SYS_profil,
#endif
#ifdef SYS_putpmsg
             SYS_putpmsg,
#endif
#ifdef SYS_query_module
             SYS_query_module,
#endif
#ifdef SYS_security
             SYS_security,
#endif
#ifdef SYS_sgetmask
             SYS_sgetmask,
#endif
#ifdef SYS_ssetmask
             SYS_ssetmask,
#endif
#ifdef SYS_stime
             SYS_stime,
#endif
#ifdef SYS_stty
             SYS_stty,
#endif
#ifdef SYS_sysfs
             SYS_sysfs,
#endif
#ifdef SYS_tuxcall
             SYS_tuxcall,
#endif
#ifdef SYS_ulimit
             SYS_ulimit,
#endif
#ifdef SYS_uselib
             SYS_uselib,
#endif
#ifdef SYS_ustat
             SYS_ustat,
#endif
#ifdef SYS_vserver
             SYS_vserver,
#endif
         }},
        {"@raw-io",
         {
#ifdef SYS_ioperm
             SYS_ioperm,
#endif
#ifdef SYS_iopl
             SYS_iopl,
#endif
#ifdef SYS_pciconfig_iobase
             SYS_pciconfig_iobase,
#endif
#ifdef SYS_pciconfig_read
             SYS_pciconfig_read,
#endif
#ifdef SYS_pciconfig_write
             SYS_pciconfig_write,
#endif
#ifdef SYS_s390_pci_mmio_read
             SYS_s390_pci_mmio_read,
#endif
#ifdef SYS_s390_pci_mmio_write
             SYS_s390_pci_mmio_write,
#endif
         }},
        {"@reboot",
         {
#ifdef SYS_kexec_file_load
             SYS_kexec_file_load,
#endif
#ifdef SYS_kexec_load
             SYS_kexec_load,
#endif
#ifdef SYS_reboot
             SYS_reboot,
#endif
         }},
        {"@swap",
         {
#ifdef SYS_swapoff
             SYS_swapoff,
#endif
#ifdef SYS_swapon
             SYS_swapon,
#endif
         }},
    };
    return groups;
}

} // namespace

std::optional<std::vector<long>> SystemCallGroups::Members(const std::string& group)
{
    const auto found = Groups().find(group);
    if (found == Groups().end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace QLSANDBOX
