// Sources opened from and saved to disk. Where the browser has the File System Access API
// (Chromium), a file opened through it is saved back to that very file, and Save As writes a new
// one; elsewhere a save is a download. Either way the file gets the source's bytes exactly:
// Latin-1 bytes, CR LF, lone carriage returns and byte 26 as they are.
'use strict';

export const canPickFiles = typeof window.showOpenFilePicker === 'function' &&
                            typeof window.showSaveFilePicker === 'function';

const kTypes = [{description: 'Assembly sources', accept: {'text/plain': ['.asm', '.s', '.a11',
                                                                          '.src', '.inc']}}];

// The file the user picks: {file, handle}, or null when the picker is closed without one.
export async function pickFile() {
  try {
    const [handle] = await window.showOpenFilePicker({types: kTypes, multiple: false});
    return {file: await handle.getFile(), handle};
  } catch (error) {
    if (error.name === 'AbortError') return null;
    throw error;
  }
}

// The handle of a file dropped on the page, where the browser gives one.
export async function droppedHandle(item) {
  if (!item || typeof item.getAsFileSystemHandle !== 'function') return null;
  try {
    const handle = await item.getAsFileSystemHandle();
    return handle && handle.kind === 'file' ? handle : null;
  } catch (error) {
    return null;
  }
}

async function writeTo(handle, bytes) {
  if (typeof handle.requestPermission === 'function' &&
      await handle.requestPermission({mode: 'readwrite'}) !== 'granted') {
    throw new Error('writing to ' + handle.name + ' was not allowed');
  }
  const writable = await handle.createWritable();
  try {
    await writable.write(bytes);
  } catch (error) {
    await writable.abort().catch(() => {});
    throw error;
  }
  await writable.close();
}

// Saves `bytes` to `handle`, or (no handle, or `asNew`) to a file the user picks, or as a
// download where files cannot be picked. Returns {handle, name, how}: how 'saved' or
// 'downloaded'; null when the user closed the picker.
export async function saveBytes(bytes, name, handle, asNew) {
  if (handle && !asNew) {
    await writeTo(handle, bytes);
    return {handle, name: handle.name, how: 'saved'};
  }
  if (canPickFiles) {
    let picked;
    try {
      picked = await window.showSaveFilePicker({suggestedName: name, types: kTypes});
    } catch (error) {
      if (error.name === 'AbortError') return null;
      throw error;
    }
    await writeTo(picked, bytes);
    return {handle: picked, name: picked.name, how: 'saved'};
  }
  const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  return {handle: null, name, how: 'downloaded'};
}
