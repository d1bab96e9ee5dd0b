// The release program's relative relocations are packed (DT_RELR, see
// app/CMakeLists.txt). The dynamic loader refuses such a program unless it
// asks for the C library's version GLIBC_ABI_DT_RELR (glibc 2.36 and
// later), which a linker that packs them adds of its own only from LLVM 15
// on: this reference to the version's marker symbol asks for it. It is a
// relocation of no effect, in a section the link keeps although nothing
// calls into it.
__asm__(
    ".symver GLIBC_ABI_DT_RELR, GLIBC_ABI_DT_RELR@GLIBC_ABI_DT_RELR\n"
    ".pushsection .text.glibc_abi_dt_relr, \"axR\", @progbits\n"
    ".reloc ., R_X86_64_NONE, GLIBC_ABI_DT_RELR\n"
    ".popsection\n");
