// Entry of the Word reader worker. The library is imported here, at the top, so that it comes in
// the worker's own script and is ready by the time the request arrives; split into chunks of
// its own, it would load after the request and, under WebKit, evaluate this entry a second time.
import mammoth from 'mammoth';
import docxReader from 'mammoth/lib/docx/docx-reader.js';
import officeXmlReader from 'mammoth/lib/docx/office-xml-reader.js';
import relationshipsReader from 'mammoth/lib/docx/relationships-reader.js';
import xml from 'mammoth/lib/xml/index.js';
import zipfile from 'mammoth/lib/zipfile.js';
import { startWorkerLoop } from '../../diff_engine/workerLoop';
import { readWordXmlWithTree, wordTextWorkerConfig } from './wordTextJob';

readWordXmlWithTree(xml);
startWorkerLoop(wordTextWorkerConfig({ mammoth, zipfile, docxReader, officeXmlReader, relationshipsReader }));
