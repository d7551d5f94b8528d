// The checks of the extension's test scripts: a failed one is kept with what it got and what
// it wanted, and the script reports them all at its end.
'use strict';

const assert = require('assert');

function createChecks() {
  const failures = [];
  function expect(what, got, wanted) {
    try {
      assert.deepStrictEqual(got, wanted);
    } catch {
      failures.push(`${what}:\n  got    ${JSON.stringify(got)}\n  wanted ${JSON.stringify(wanted)}`);
    }
  }
  return { failures, expect };
}

module.exports = { createChecks };
