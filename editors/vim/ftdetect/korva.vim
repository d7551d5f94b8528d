" Filetype detection for KORVA assembler sources.
"
" A file is a KORVA source when one of its first 50 lines is a CPU directive that names one
" of KORVA's CPUs (68HC11, 6301, 6303, 6305, 68HC05), as a source usually has after its opening
" comment, unless Vim has already given it a file type other than an assembler's. With
"     let g:korva_asm = 1
" in the vimrc every *.asm file is a KORVA source.

function! s:KorvaDetect() abort
  if get(g:, 'korva_asm', 0) && expand('<afile>:e') ==? 'asm'
    set filetype=korva
    return
  endif
  if &filetype !=# '' && &filetype !~# 'asm'
    return
  endif
  for line in getline(1, 50)
    if line =~? '^[^ \t;]*[ \t]\+cpu[ \t]\+[^ \t;]*\%(68hc11\|6301\|6303\|6305\|68hc05\)'
      set filetype=korva
      return
    endif
  endfor
endfunction

autocmd BufNewFile,BufRead * call s:KorvaDetect()
