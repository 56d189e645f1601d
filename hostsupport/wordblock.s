# Host-support word block: the first 32 bytes of the image's .data. This
# object is first on the link line, so nothing stands before it; the Image
# Information Record follows at offset 32.
#
# The three x87 control words differ only in rounding: invalid operation,
# zero divide and overflow unmasked; denormal, underflow and precision masked;
# 64-bit significand; infinity control set.

        .data
        .p2align 2
        .globl  _host_support_words
_host_support_words:
        .long   _frame_probe            # the only place that names the frame probe
        .long   0xFFFF
        .long   0x1372                  # rounding to nearest
        .long   0x1B72                  # rounding toward +infinity
        .long   0x1772                  # rounding toward -infinity
        .long   0, 0, 0
