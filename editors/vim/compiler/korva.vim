" Vim compiler file
" Compiler:	KORVA cross assembler (korva), and the messages of korva-import
"
" :make assembles the current file: `:make /CON` adds the option, `:make /H2000` the offset.
" korva names no file in its error lines (a letter, the line number in four digits or more,
" two blanks, the listed line), so the command first prints the name of the file it assembles,
" in the parentheses whose output 'shellpipe' collects, and each error line is given that
" file. korva-import's messages (FILE:LINE: error: ... and FILE:LINE: warning: ...) carry their
" file: after
"     :setlocal makeprg=korva-import\ %:S\ --force
" :make converts the current file and lists them.

if exists('current_compiler')
  finish
endif
let current_compiler = 'korva'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

CompilerSet makeprg=(echo\ korva:\ %:S\ &&\ korva\ %:S\ $*)
" The file line; an error line (M, R, S, U or V, the line number, two blanks, the 13
" characters of the byte column, the source line); korva-import's messages; nothing else.
CompilerSet errorformat=%-Pkorva:\ %f,
      \%[MRSUV]%\\@=%t%l\ \ %.%\\{13}%m,
      \%f:%l:\ %trror:\ %m,
      \%f:%l:\ %tarning:\ %m,
      \%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
