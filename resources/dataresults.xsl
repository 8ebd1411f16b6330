<?xml version="1.0" encoding="UTF-8"?>
<!--
  Shows a Kalvona results document as a web page: the run's header, then one section per
  result set with its settings, the number of samples, their mean and peak, and the
  samples themselves. The benchmark puts a copy of this file beside every document it
  writes; the document refers to it by the name dataresults.xsl.
  XSLT 1.0, so that xsltproc and every browser can apply it.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes" doctype-system="about:legacy-compat"/>

  <xsl:template match="/">
    <html lang="en">
      <head>
        <title>Kalvona results, <xsl:value-of select="TestResults/DateTime"/></title>
        <style>
          body { font-family: "Liberation Sans", Arial, sans-serif; margin: 2em; color: #222; }
          h1 { font-size: 1.4em; }
          h2 { font-size: 1.15em; margin-top: 2em; }
          table { border-collapse: collapse; margin: 0.5em 0; }
          th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; text-align: left; }
          th { background: #eee; font-weight: normal; }
          td.number { text-align: right; font-family: "Liberation Mono", monospace; }
          .samples { max-height: 20em; overflow-y: auto; display: inline-block; }
        </style>
      </head>
      <body>
        <xsl:apply-templates select="TestResults"/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="TestResults">
    <h1><xsl:value-of select="Version"/></h1>
    <table class="header">
      <tr><th>Version</th><td><xsl:value-of select="Version"/></td></tr>
      <tr><th>Date and time</th><td><xsl:value-of select="DateTime"/></td></tr>
      <tr><th>CPU</th><td><xsl:value-of select="CPU"/></td></tr>
      <tr><th>Wave</th><td><xsl:value-of select="Wave"/></td></tr>
    </table>
    <xsl:apply-templates select="ResultsSet"/>
  </xsl:template>

  <xsl:template match="ResultsSet">
    <xsl:variable name="samples" select="Result/Data"/>
    <xsl:variable name="count" select="count($samples)"/>
    <h2><xsl:value-of select="TestMode"/></h2>
    <table class="set">
      <tr><th>Test mode</th><td><xsl:value-of select="TestMode"/></td></tr>
      <tr><th>Device</th><td><xsl:value-of select="DeviceName"/></td></tr>
      <tr><th>Buffers</th><td class="number"><xsl:value-of select="nBuffers"/></td></tr>
      <tr><th>Sample rate (Hz)</th><td class="number"><xsl:value-of select="SampleRate"/></td></tr>
      <tr><th>Samples</th><td class="number"><xsl:value-of select="$count"/></td></tr>
      <tr>
        <th>Mean CPU load (%)</th>
        <td class="number">
          <xsl:if test="$count &gt; 0">
            <xsl:value-of select="format-number(sum($samples) div $count, '0.00000000')"/>
          </xsl:if>
        </td>
      </tr>
      <tr>
        <th>Peak CPU load (%)</th>
        <td class="number">
          <xsl:for-each select="$samples">
            <xsl:sort select="." data-type="number" order="descending"/>
            <xsl:if test="position() = 1">
              <xsl:value-of select="normalize-space(.)"/>
            </xsl:if>
          </xsl:for-each>
        </td>
      </tr>
    </table>
    <div class="samples">
      <table>
        <tr><th>Sample</th><th>CPU load (%)</th></tr>
        <xsl:for-each select="$samples">
          <tr>
            <td class="number"><xsl:value-of select="position()"/></td>
            <td class="number"><xsl:value-of select="normalize-space(.)"/></td>
          </tr>
        </xsl:for-each>
      </table>
    </div>
  </xsl:template>
</xsl:stylesheet>
