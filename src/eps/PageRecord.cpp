// SPDX-License-Identifier: MIT
#include "eps/PageRecord.h"

void PageRecord::ResetAnalysis()
{
    m_processable = 0;
    m_encoding = -1;
    m_creatorKind = -1;
    m_dpi = -1;
    m_colorKind = -1;
    m_imageMode = -1;
    m_bitsPerChannel = -1;
    m_heightPixels = -1;
    m_widthPixels = -1;
    m_newlineKind = -1;
    m_heightInches = -1.0f;
    m_widthInches = -1.0f;
    m_padChannels = -1;
    m_blockSize = -1;
}
