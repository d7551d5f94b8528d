// The HEX offset field: the text of the command's "/H" option, which the field also takes as
// it is usually written: $2000, 2000, 0x2000 and /H2000 are the same offset. What it cannot read
// is refused with a message, never taken as 0000 in silence.
'use strict';

const kOffset = /^(?:\$|\/h|0x)?([0-9a-f]{1,4})$/i;

// {digits} (empty for no offset), or {message} for a text that is no offset.
export function readOffset(text) {
  const trimmed = text.trim();
  if (trimmed === '') return {digits: ''};
  const found = kOffset.exec(trimmed);
  if (found !== null) return {digits: found[1].toUpperCase()};
  return {message: 'The HEX offset “' + trimmed + '” is not a hexadecimal number from 0000 ' +
                   'to FFFF ($2000, 2000 or /H2000): nothing was assembled.'};
}
