#!/bin/sh
# The user manual that every bundle carries: Contents/Resources/<manual name> is there, is
# the manual this build made, and is a whole PDF of several pages whose fonts are embedded
# and whose text is the manual's. The Linux bundle must have it; each Windows bundle is
# checked when scripts/build-windows has built it.
#   manual_in_bundles.sh MANUAL.pdf LINUX_BUNDLE [WINDOWS_BUNDLE]...
set -u
manual="$1"
shift
name="Vantor Suite 6 Manual.pdf"
min_pages=10
failed=0
fail()
{
    echo "FAIL: $*"
    failed=1
}

check_pdf()
{
    pdf="$1"
    if [ "$(head -c 5 "$pdf")" != "%PDF-" ]; then
        fail "$pdf does not start with %PDF-"
        return
    fi
    # The end-of-file marker closes the last lines: the file is whole, not cut off.
    if ! tail -c 64 "$pdf" | grep -q '%%EOF'; then
        fail "$pdf has no %%EOF at its end"
    fi
    info="$(pdfinfo "$pdf" 2>&1)" || { fail "pdfinfo cannot read $pdf: $info"; return; }
    pages="$(printf '%s\n' "$info" | sed -n 's/^Pages: *//p')"
    if [ -z "$pages" ] || [ "$pages" -lt "$min_pages" ]; then
        fail "$pdf has ${pages:-no} pages, fewer than $min_pages"
    fi
    # Every font is embedded (the "emb" column), and they are the DejaVu fonts.
    fonts="$(pdffonts "$pdf" 2>&1 | tail -n +3)"
    if [ -z "$fonts" ]; then
        fail "$pdf uses no fonts"
    elif printf '%s\n' "$fonts" | awk '{ if ($(NF-4) != "yes") bad = 1 } END { exit !bad }'; then
        fail "$pdf has fonts that are not embedded:"
        printf '%s\n' "$fonts"
    elif ! printf '%s\n' "$fonts" | grep -q 'DejaVu'; then
        fail "$pdf does not use the DejaVu fonts"
    fi
    text="$(pdftotext -layout "$pdf" - 2>/dev/null)"
    for phrase in "Open User Manual" "User Preset Manager" "NOISE SHAPE" "44.1 kHz Shape5" \
        "Interface scale:" "132 samples"; do
        printf '%s\n' "$text" | grep -qF "$phrase" || fail "$pdf lacks the text \"$phrase\""
    done
}

for tool in pdfinfo pdffonts pdftotext; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing (poppler-utils, scripts/setup)"; exit 1; }
done
[ -f "$manual" ] || { echo "FAIL: the build's manual $manual is missing"; exit 1; }
check_pdf "$manual"

first=1
for bundle in "$@"; do
    if [ ! -d "$bundle" ]; then
        if [ "$first" = 1 ]; then
            fail "the bundle $bundle is missing"
        else
            echo "skipped: $bundle is not built"
        fi
        first=0
        continue
    fi
    first=0
    copy="$bundle/Contents/Resources/$name"
    if [ ! -f "$copy" ]; then
        fail "$bundle carries no $name"
        continue
    fi
    if ! cmp -s "$manual" "$copy"; then
        fail "$copy is not the build's manual"
        continue
    fi
    echo "ok: $copy"
done
exit $failed
