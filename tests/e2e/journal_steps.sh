# Steps the journal's end-to-end scripts share (sourced after lib.sh).

# fat_write: from the main menu, the FAT editor in EDIT mode, cluster 0x40's
# entry set to FF7, and the FAT written (the write question answered yes).
fat_write() {
    e2e_keys 2
    e2e_wait_for "FAT VI/ED" || e2e_fail "no FAT editor"
    e2e_keys F1
    e2e_wait_for "mode : EDIT" || e2e_fail "no EDIT mode in the FAT editor"
    e2e_keys F4
    e2e_answer "ジャンプしたいクラスタ" -l 40
    e2e_keys Enter
    e2e_wait_gone "ジャンプしたいクラスタ" || e2e_fail "the jump box stayed"
    e2e_keys Enter
    e2e_answer "データを変更します" DC DC DC DC
    e2e_text FF7
    e2e_keys Enter
    e2e_wait_gone "データを変更します" || e2e_fail "the entry box stayed"
    e2e_keys F7
    e2e_answer "ディスクに書き込んでいいですか" y
}
