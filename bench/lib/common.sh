# Shared pieces of the benchmark scripts: a program folder with a configured database, timing with the
# peak memory of the runner and of each archiver run, and medians of interleaved runs.
# Needs: bin (a build's program folder) and bench (the working folder) set by the caller.

# Copies the build into $1 and creates its databases with the given tasks ("id:kind:source" words),
# a local destination $2 and the work folder $3. No waits (escala_esperas=0) and a vendor address that
# refuses at once: the fixed waits and the run report are excluded from every time.
# The archiver is wrapped so that each of its runs appends "<peak KB> <seconds>" to $1/rar_medidas.txt.
prepara_programa() {
    local programa=$1 destino=$2 temp=$3
    shift 3
    mkdir -p "$programa" "$destino" "$temp"
    cp -a "$bin"/. "$programa"/
    rm -f "$programa"/zelbackup.db3 "$programa"/zelbackup_log.db3 "$programa"/zelbackup.conf "$programa"/log.log
    rm -f "$programa"/zelbackup*_t_*_o_*.db3
    mv "$programa/rar" "$programa/rar.medido"
    cat >"$programa/rar" <<WRAP
#!/bin/sh
exec /usr/bin/time -a -o "$programa/rar_medidas.txt" -f '%M %e' "$programa/rar.medido" "\$@"
WRAP
    chmod +x "$programa/rar"
    (cd "$programa" && QT_QPA_PLATFORM=offscreen ./ZelBackupUpdate Y >/dev/null 2>&1) || true
    [ -f "$programa/zelbackup.db3" ] || { echo "ZelBackupUpdate Y did not create the databases" >&2; exit 1; }
    sed -i '/^escala_esperas=/d; /^urls_api=/d' "$programa/zelbackup.conf"
    printf 'escala_esperas=0\nurls_api=https://127.0.0.1:9/\n' >>"$programa/zelbackup.conf"
    local semeia tarefa id tipo origem
    semeia=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)/semeia.py
    /usr/bin/python3 "$semeia" "$programa" opcoes --dirtemp "$temp" --nome-computador bench --compressao 3
    for tarefa in "$@"; do
        id=${tarefa%%:*}; tarefa=${tarefa#*:}; tipo=${tarefa%%:*}; origem=${tarefa#*:}
        /usr/bin/python3 "$semeia" "$programa" tarefa --id "$id" --nome "Bench $id" --tipo "$tipo" --manter 0 \
            --origem "$origem/*.*" --destino "$destino/" >/dev/null
    done
}

agora() { date +%s.%N; }

# Runs a command; sets segundos and memoria_kb (the command's own peak, sampled from /proc every 50 ms;
# the last sample before it ends is its high-water mark).
mede() {
    local inicio pid hwm=0 linha
    inicio=$(agora)
    "$@" >"$bench/saida.txt" 2>&1 &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        linha=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
        [ -n "$linha" ] && hwm=$linha
        sleep 0.05
    done
    wait "$pid" || echo "   (exit status $?)"
    segundos=$(awk -v a="$inicio" -v b="$(agora)" 'BEGIN { printf "%.3f", b - a }')
    memoria_kb=$hwm
}

# The largest peak (KB) among the archiver runs listed in $1, then empties it.
pico_rar() {
    local arquivo=$1
    if [ -s "$arquivo" ]; then awk 'BEGIN { m = 0 } $1 > m { m = $1 } END { print m }' "$arquivo"; else echo 0; fi
    : >"$arquivo"
}

# "median min max" of the numbers given.
estatistica() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.3f %.3f %.3f", m, v[1], v[NR] }'
}

# Prints one line "label  median s  [min - max]" and sets mediana.
resume() {
    local rotulo=$1
    shift
    local e
    e=$(estatistica "$@")
    mediana=${e%% *}
    printf '   %-34s median %8.2f s  range [%s - %s] s  (%d runs)\n' "$rotulo" "$mediana" \
        "$(echo "$e" | cut -d' ' -f2)" "$(echo "$e" | cut -d' ' -f3)" "$#"
}
