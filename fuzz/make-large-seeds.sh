#!/usr/bin/env bash
# Writes seeds at the readers' size limit (4 MiB of text) into a folder: for chunks or presets, one
# whose text is exactly the limit and one a byte over, each a plain state or preset padded with
# parameter entries that name no parameter. They are megabytes each, so they are made when a run
# can take inputs that large instead of living in the committed corpus.
#   fuzz/make-large-seeds.sh chunk|preset folder
set -euo pipefail
kind="${1:?chunk or preset}"
folder="${2:?folder}"
limit=4194304
mkdir -p "$folder"

# Prints the head, as many copies of the entry as fit with the tail, blanks up to the size, the tail.
padded() {
    local head="$1" entry="$2" tail="$3" size="$4"
    local room=$((size - ${#head} - ${#tail}))
    local copies=$((room / ${#entry}))
    printf '%s' "$head"
    { yes -- "$entry" || true; } | head -n "$copies" | tr -d '\n'
    head -c $((room - copies * ${#entry})) /dev/zero | tr '\0' ' '
    printf '%s' "$tail"
}

# Four bytes of a little-endian int, as printf escapes.
le32() {
    printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255))
}

for size in $limit $((limit + 1)); do
    name="$folder/$kind-text-of-$size-bytes"

    if [[ "$kind" == chunk ]]; then
        # The text the reader measures runs from after the header to the zero byte at the end.
        {
            printf 'VC2!'
            printf "$(le32 $((size + 1)))"
            padded '<?xml version="1.0" encoding="UTF-8"?> <PLUGIN_STATE><PARAMETERS><PARAM id="dryLeakage" value="0.25"/>' \
                '<PARAM id="unknown" value="1"/>' \
                '</PARAMETERS><EFFECTS><EFFECT type="3" slotIndex="1" instanceId="7" parameterPrefix="delay2_"/></EFFECTS></PLUGIN_STATE>' \
                "$size"
            printf '\0'
        } > "$name"
    else
        padded '{"parameters":"<Gyrafield><PARAM id=\"dryLeakage\" value=\"0.25\"/>' \
            '<PARAM id=\"unknown\" value=\"1\"/>' \
            '</Gyrafield>","effectSlots":[{"type":3,"slotIndex":1,"instanceId":4,"parameterPrefix":"delay2_"}]}' \
            "$size" > "$name"
    fi
done
